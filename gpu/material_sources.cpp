// The 16 material program sources (vertex, fragment), in standard GLSL 1.10.
//
// The uniform scan reads these texts word by word up to `main`, so every declaration stands as
// "uniform TYPE a,b; " : one declaration per statement, no blank inside a name list, a blank after
// each ';'. The order of the declarations is the order in which object drawing feeds the
// uniforms from an object's material parameters. No vertex text declares a uniform.
#include "gpu/programs.h"

namespace {

// Tangent-space light and eye vectors for the bump-mapped programs. `vTangent` is used when a
// tangent is supplied; otherwise (the default attribute value is zero) the tangent is derived
// from the frame's normal so the frame never degenerates: any vector perpendicular to it.
#define KELVO_TANGENT_FRAME(normalVector)                                                   \
  "attribute vec3 vTangent; varying vec3 lightVec; varying vec3 eyeVec; varying vec2 texCoord;\n" \
  "vec3 frameTangent(vec3 nObj){ vec3 t=vTangent; if(dot(t,t)>0.0) return t;\n"             \
  " vec3 axis=abs(nObj.y)<0.9*length(nObj)?vec3(0.0,1.0,0.0):vec3(1.0,0.0,0.0);\n"           \
  " return cross(nObj,axis); }\n"                                                           \
  "void tangentSpace(){ vec3 nObj=" normalVector ";\n"                                      \
  " vec3 n=normalize(gl_NormalMatrix*nObj);\n"                                              \
  " vec3 tg=normalize(gl_NormalMatrix*frameTangent(nObj));\n"                               \
  " vec3 b=cross(n,tg);\n"                                                                  \
  " vec3 V=vec3(gl_ModelViewMatrix*gl_Vertex);\n"                                           \
  " vec3 L=gl_LightSource[0].position.xyz-V;\n"                                             \
  " lightVec=vec3(dot(L,tg),dot(L,b),dot(L,n));\n"                                          \
  " eyeVec=vec3(dot(-V,tg),dot(-V,b),dot(-V,n));\n"                                         \
  " texCoord=gl_MultiTexCoord0.xy; }\n"

// 0: tangent frame around the fixed direction (1,1,1).
const char* const kBumpFixedNormalVertex =
    KELVO_TANGENT_FRAME("vec3(1.0,1.0,1.0)")
    "void main(){ tangentSpace(); gl_Position=ftransform(); gl_FogFragCoord=length(gl_Position); }\n";

// 1: tangent frame around the vertex normal.
const char* const kBumpVertex =
    KELVO_TANGENT_FRAME("gl_Normal")
    "void main(){ tangentSpace(); gl_Position=ftransform(); gl_FogFragCoord=length(gl_Position); }\n";

// 2: as 1, plus the screen position of the vertex.
const char* const kRefractBumpVertex =
    KELVO_TANGENT_FRAME("gl_Normal")
    "varying vec2 xy;\n"
    "void main(){ tangentSpace(); gl_Position=ftransform(); gl_FogFragCoord=length(gl_Position);\n"
    " xy=0.5+gl_Position.xy/(2.5*gl_Position.z); }\n";

#undef KELVO_TANGENT_FRAME

// 3: transformed texture coordinate and screen position.
const char* const kRefractVertex = R"(varying vec2 tc; varying vec2 xy;
void main(){ tc=(gl_TextureMatrix[0]*gl_MultiTexCoord0).xy; gl_Position=ftransform();
 xy=gl_Position.xy*0.5/gl_Position.z+0.5; }
)";

// 4: eye-space normal and clip-space depth.
const char* const kNormalDepthVertex = R"(varying vec2 n; varying float z;
void main(){ gl_Position=ftransform(); n=normalize(gl_NormalMatrix*gl_Normal).xy; z=gl_Position.z;
 gl_FrontColor=gl_Color; gl_TexCoord[0]=gl_MultiTexCoord0; }
)";

// 5 to 15: transform, colour, clip-space position, texture coordinate 0.
const char* const kPlainVertex = R"(varying vec4 p;
void main(){ gl_Position=gl_ModelViewProjectionMatrix*gl_Vertex; gl_FrontColor=gl_Color;
 p=gl_Position; gl_TexCoord[0]=gl_MultiTexCoord0; }
)";

// Lighting terms shared by 0 to 2. The specular power of a zero shininess is 1, also where the
// reflection term is 0 (pow(0, 0) is undefined in GLSL).
#define KELVO_BUMP_LIGHTING(invRadiusExpr)                                                         \
  " float invRadius=" invRadiusExpr ";\n"                                                          \
  " float att=clamp(1.0-invRadius*length(lightVec),0.0,1.0);\n"                                    \
  " vec3 lVec=normalize(lightVec); vec3 vVec=normalize(eyeVec);\n"                                 \
  " vec3 bump=normalize(texture2D(t2,texCoord).rgb*2.0-1.0);\n"                                    \
  " vec4 ambient=gl_LightSource[0].ambient*gl_FrontMaterial.ambient;\n"                            \
  " vec4 diffuse=gl_LightSource[0].diffuse*gl_FrontMaterial.diffuse*max(dot(lVec,bump),0.0);\n"    \
  " float shine=clamp(dot(reflect(-lVec,bump),vVec),0.0,1.0);\n"                                   \
  " float power=gl_FrontMaterial.shininess>0.0?pow(shine,gl_FrontMaterial.shininess):1.0;\n"       \
  " vec4 specular=gl_LightSource[0].specular*gl_FrontMaterial.specular*power;\n"

// 0 and 1: bump-mapped lighting, alpha from t3 cut out below v1.
const char* const kBumpFragment =
    "uniform sampler2D t1,t2,t3; uniform float v1,dist; \n"
    "varying vec3 lightVec; varying vec3 eyeVec; varying vec2 texCoord;\n"
    "void main(){\n"
    KELVO_BUMP_LIGHTING("0.1/(1.0+dist)")
    " vec4 base=texture2D(t1,texCoord);\n"
    " float a=texture2D(t3,texCoord).r;\n"
    " if(a<v1) discard;\n"
    " gl_FragColor=vec4(((ambient*base+diffuse*base+specular)*att).rgb,a); }\n";

// 2: the background t1 seen through the bump map t2, displaced by v1.
const char* const kRefractBumpFragment =
    "uniform sampler2D t1,t2; uniform float v1; \n"
    "varying vec3 lightVec; varying vec3 eyeVec; varying vec2 texCoord; varying vec2 xy;\n"
    "void main(){\n"
    KELVO_BUMP_LIGHTING("0.005")
    " vec4 base=texture2D(t1,xy+texture2D(t2,texCoord).rg*v1-v1/2.0);\n"
    " gl_FragColor=(ambient*base+diffuse*base+specular)*att+base/2.0; }\n";

#undef KELVO_BUMP_LIGHTING

// 3: each channel of the background displaced by its own channel of t2.
const char* const kRefractFragment = R"(uniform sampler2D t1,t2; uniform float v1; 
varying vec2 tc; varying vec2 xy;
void main(){ vec3 c2=(texture2D(t2,tc).rgb-0.5)*v1;
 gl_FragColor=vec4(texture2D(t1,vec2(xy.x+c2.r,xy.y)).r,texture2D(t1,vec2(xy.x+c2.g,xy.y)).g,
  texture2D(t1,vec2(xy.x+c2.b,xy.y)).b,1.0); }
)";

// 4: normal in red and green, depth scaled by s in blue.
const char* const kNormalDepthFragment = R"(uniform float s; 
varying vec2 n; varying float z;
void main(){ gl_FragColor=vec4(n.x/2.0+0.5,n.y/2.0+0.5,1.0-z/s,1.0); }
)";

// 5: sixteen taps along direction ang over length u; only taps brighter than limit count.
const char* const kKeyedBlurFragment = R"(uniform sampler2D t1; uniform float u,ang,limit; 
void main(){ vec2 tc=gl_TexCoord[0].xy; vec2 dir=vec2(sin(ang/57.29),cos(ang/57.29)); vec4 sum=vec4(0.0);
 for(int i=-8;i<8;i++){ vec4 c=texture2D(t1,tc+dir*float(i)/100.0*u); if(length(c.rgb)>limit) sum+=c; }
 gl_FragColor=gl_Color*sum/16.0; }
)";

// 6: sixteen taps on a spiral of radius v1.
const char* const kSpiralBlurFragment = R"(uniform sampler2D t1; uniform float v1; 
void main(){ vec2 tc=gl_TexCoord[0].xy; vec4 c=vec4(0.0);
 for(int i=0;i<16;i++){ float f=float(i);
  c+=texture2D(t1,tc+vec2(sin(3.14159265*f/5.0),cos(3.14159265*f/5.0))*v1*f/1600.0); }
 c.a=16.0-c.r; gl_FragColor=c/16.0*gl_Color; }
)";

// 7: darkens by the angle between the colour here and along a spiral walk; time is unused.
const char* const kSpiralShadeFragment = R"(uniform sampler2D t1,col; uniform float time; 
vec3 ripple(vec2 q){ return vec3(sin(q.x*1000.0)/15.0,
 sin(q.y*2001.012)/15.0+cos(q.x*0.01-q.y*10.0*3.1418)/10.0,0.0); }
void main(){ vec2 tc=gl_TexCoord[0].xy; vec3 c1=texture2D(t1,tc).rgb; float a=0.0; vec2 t2=tc;
 for(int i=0;i<540;i+=18){ float fi=float(i); float angle=fi*3.6*3.0/57.3;
  t2+=vec2(sin(angle),cos(angle))*fi*c1.b/10000.0;
  vec3 c2=texture2D(t1,t2).rgb+ripple(t2);
  a+=acos(clamp(dot(c1,c2)/(length(c1)*length(c2)),-1.0,1.0))/15.0; }
 gl_FragColor=gl_Color*(1.0-a)*texture2D(col,tc); }
)";

// 8: directional blur of col whose tap spacing follows the depth picture.
const char* const kDepthBlurFragment = R"(uniform sampler2D col,depth; uniform float u,ang,limit,freq; 
void main(){ vec2 tc=gl_TexCoord[0].xy; vec2 dir=vec2(sin(ang/57.29),cos(ang/57.29)); vec4 sum=vec4(0.0);
 for(int i=-8;i<8;i++){ float d=sin((texture2D(depth,tc).b*90.0+limit*180.0)*(freq+1.0)/57.29);
  sum+=texture2D(col,tc+dir*float(i)/100.0*u*d); }
 gl_FragColor=gl_Color*sum/16.0; }
)";

// 9: white below the threshold, alpha falling from 3 to 0 towards it; the rest is cut out.
const char* const kThresholdFragment = R"(uniform float value; uniform sampler2D t1; 
void main(){ float r=texture2D(t1,gl_TexCoord[0].xy).r;
 if(r<value) gl_FragColor=gl_Color*vec4(1.0,1.0,1.0,(1.0-r/value)*3.0); else discard; }
)";

// 10: environment picture t1 reflected off the height map t2; r and m are unused.
const char* const kHeightReflectFragment = R"(uniform sampler2D t1,t2; uniform float r,m; 
varying vec4 p;
float height(vec2 q){ return texture2D(t2,q).r; }
void main(){ vec2 tc=gl_TexCoord[0].xy; float s=1.1; float d=s/2.0-(1.0-height(tc))*s;
 if(d<0.0) discard;
 vec3 n=vec3(s/2.0-(1.0-height(tc+vec2(0.05,0.0)))*s,s/2.0-(1.0-height(tc+vec2(0.0,0.05)))*s,1.0);
 vec3 R=normalize(reflect(p.xyz,n-d));
 vec2 at=vec2(0.5*normalize(vec3(R.x,0.0,R.z)).x,R.y);
 vec3 fc=texture2D(t1,at/2.0+0.5).rgb+(n.y-n.x)*(n.y-n.x)-0.2;
 float a=sin(2.5*pow(1.0-d/s,5.0)+0.8);
 gl_FragColor=a*vec4(fc,a)*gl_Color; }
)";

// 11: texture coordinates bent towards a half sine by r1 and r2.
const char* const kSineWarpFragment = R"(uniform sampler2D t1; uniform float r1,r2; 
void main(){ vec2 tc=gl_TexCoord[0].xy;
 gl_FragColor=gl_Color*texture2D(t1,vec2(sin(tc.x*3.1415)*r1+tc.x*(1.0-r1),sin(tc.y*3.1415)*r2+tc.y*(1.0-r2))); }
)";

// 12: colour scaled by v1 and folded four times: x -> |trunc(x) - fract(x)|.
const char* const kColourFoldFragment = R"(uniform sampler2D t1; uniform float v1; 
void main(){ vec4 c=texture2D(t1,gl_TexCoord[0].xy)*v1; vec3 x=c.rgb;
 for(int i=0;i<4;i++){ x=abs(sign(x)*floor(abs(x))-fract(x)); }
 gl_FragColor=gl_Color*vec4(x,c.a); }
)";

// 13: a 128 x 72 grid (scaled by v1) of cell colours, jittered samples, or a random mix (mode).
const char* const kPixelateFragment = R"(uniform sampler2D t1; uniform int mode; uniform float v1,d; 
float rnd(float seed,vec2 q){ return sin(cos((2.0*q.x+seed)*12.9898+(2.0*q.y+seed)*788.2333)*43758.5453); }
void main(){ vec2 tc=gl_TexCoord[0].xy; vec2 g=vec2(tc.x*128.0*v1,tc.y*72.0*v1);
 vec2 q=sign(g)*floor(abs(g));
 vec4 jittered=texture2D(t1,vec2(tc.x+rnd(20.0,q)*d/10.0,tc.y+rnd(13.0,q)*d/10.0));
 vec4 cell=texture2D(t1,vec2(q.x/128.0/v1,q.y/72.0/v1));
 vec4 c=jittered;
 if(mode==2) c=cell; else if(mode==1&&rnd(6.0,q)>0.0) c=cell;
 gl_FragColor=gl_Color*c; }
)";

// 14: the texture inverted in all four channels.
const char* const kInvertFragment = R"(uniform sampler2D t1; 
void main(){ gl_FragColor=gl_Color*(1.0-texture2D(t1,gl_TexCoord[0].xy)); }
)";

// 15: ten steps of a complex map; brightness from the reciprocal of the end point. t1 is unused.
const char* const kComplexMapFragment = R"(uniform sampler2D t1; uniform float xx,yy,scale; 
vec2 mapStep(vec2 z){ float l=length(z); vec2 w=z/4.112; float a=acos(dot(vec2(-0.5,-0.5),w)/l);
 w.x*=l*sin(a*6.28/180.0+xx)+yy; w.y*=l*cos(a*6.28/180.0+xx)+yy; return w; }
void main(){ float k=3.0+(scale-sign(scale)*floor(abs(scale)))*9.0; vec2 z=(gl_TexCoord[0].xy-0.5)*k;
 for(int i=0;i<10;i++) z+=mapStep(z);
 gl_FragColor=gl_Color*length(vec2(1.0/z.x,1.0/z.y)); }
)";

}  // namespace

const MaterialShaderTable MaterialShaders = {
    kMaterialProgramCount,
    {
        {kBumpFixedNormalVertex, kBumpFragment},
        {kBumpVertex, kBumpFragment},
        {kRefractBumpVertex, kRefractBumpFragment},
        {kRefractVertex, kRefractFragment},
        {kNormalDepthVertex, kNormalDepthFragment},
        {kPlainVertex, kKeyedBlurFragment},
        {kPlainVertex, kSpiralBlurFragment},
        {kPlainVertex, kSpiralShadeFragment},
        {kPlainVertex, kDepthBlurFragment},
        {kPlainVertex, kThresholdFragment},
        {kPlainVertex, kHeightReflectFragment},
        {kPlainVertex, kSineWarpFragment},
        {kPlainVertex, kColourFoldFragment},
        {kPlainVertex, kPixelateFragment},
        {kPlainVertex, kInvertFragment},
        {kPlainVertex, kComplexMapFragment},
    },
};
