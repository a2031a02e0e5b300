#!/usr/bin/env python3
"""Expected values of the precision tests, worked out from the formulas in double.

Every step is Python float arithmetic (IEEE double); f32() rounds to single precision only where
the program stores a value (a track result, a slot or Particle field, a MeshBuffer array, a tube
corner, a normal, a texture coordinate). Run it to print the values the tests hold.
"""
import math
import struct

DEG = 57.29577951308232


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


class Rand:
    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def draw(self):
        self.s = (self.s * 214013 + 2531011) & 0xFFFFFFFF
        return (self.s >> 16) & 0x7FFF


def sind(d):
    return math.sin(d / DEG)


def cosd(d):
    return math.cos(d / DEG)


TRIANGLES = [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, -1, -1, -1]  # model 1 of the particle tests


def particle(i, t, N=16, seed=7, time_offset=0.1, speed=1.0, life_skip=0.0, turbulence=0.0, blend=0.0, model=0):
    """Particle i of the test emitter: position (1, 2, 3), acceleration (0.2, -0.5, 0.1), size 2,
    curvature (0.1, 0.05, -0.2), spin 10, spread (2, 1, 1.5); the other tracks as given."""
    pos = [f32(1), f32(2), f32(3)]
    acc = [f32(0.2), f32(-0.5), f32(0.1)]
    curv = [f32(0.1), f32(0.05), f32(-0.2)]
    spread = [f32(2), f32(1), f32(1.5)]
    size, spin, turb, blend = f32(2), f32(10), f32(turbulence), f32(blend)
    direction = -1 if speed < 0 else 1
    speed = f32(abs(speed))
    A0 = f32(4000.0 * (2.0 * f32(life_skip)))
    L = f32(8000.0 - A0)
    d = math.trunc(2500.0 * f32(time_offset) + 1000.0 * f32(t) * speed)
    k = math.trunc(d / L)
    base = d - k * L
    r = Rand(i * i + i * N - seed)
    a = r.draw() % 360
    b = r.draw() % 360
    rr = (r.draw() % 50 + 60) / 100.0
    phase = float(r.draw() % (2 * math.trunc(L)))
    while phase > L:
        phase -= L
        r.draw()
        r.draw()
    age = base + phase
    if age > L:
        age -= L
    if direction == -1:
        age = L - age
    f = age / L
    s = (age + A0) / L
    traj = [cosd(b) * sind(a) * s * rr + s * s * acc[0], sind(b) * s * rr + s * s * acc[1],
            cosd(b) * cosd(a) * s * rr + s * s * acc[2]]
    P = [(traj[c] + traj[c] * traj[c] * curv[c]) * spread[c] + pos[c] for c in range(3)]
    if turb != 0:
        c = 0
        while (r.draw() % 4000) / 1000.0 > c:
            for axis in range(3):
                r1, r2, r3 = r.draw(), r.draw(), r.draw()
                P[axis] += sind((r1 % 360000) / 1000.0 + ((r2 % 500) / 1000.0) * (age + A0)) * ((r3 % 200) / 1000.0) * turb
            c += 1
    v = r.draw()
    corner = [0.0, 0.0, 0.0]
    if model == 1:
        v %= 3 * 2
        corner = [float(x) for x in TRIANGLES[3 * v:3 * v + 3]]
    position = [f32((1.0 - blend) * P[c] + blend * (pos[c] + corner[c])) for c in range(3)]
    psize = f32(((r.draw() % 10000) / 1000.0 + 0.1) * size / 10.0)
    bright = f32(sind(180.0 * f))
    pspin = f32(((r.draw() % 1000) / 1000.0 - 0.5) * (age + A0) * spin * 0.25)
    return d, age, position, bright, psize, pspin


def sphere_vertex(rx, ry, rz, s, r, i, j):
    """Vertex (i, j) of a sphere of s segments and r rings."""
    theta = i * (360.0 / s)
    phi = j * (360.0 / r) * 0.5
    return [f32(f32(rx) * sind(theta) * sind(phi)), f32(f32(ry) * cosd(phi)), f32(f32(rz) * cosd(theta) * sind(phi))]


def torus_vertex(M, m, R, r, i, j):
    """Vertex (i, j) of a torus of M ring segments and m tube segments."""
    alpha = i / M * 360.0
    beta = j / m * 360.0 + 45.0
    ring = f32(R) + f32(r) * sind(beta)
    return [f32(ring * sind(alpha)), f32(f32(r) * cosd(beta)), f32(ring * cosd(alpha))]


def float_path_sphere_vertex(rx, ry, rz, s, r, i, j):
    """The same vertex with the angles formed step by step in float (the old reading)."""
    theta = f32(i * f32(360.0 / s))
    phi = f32(j * f32(360.0 / r)) * 0.5
    return [f32(f32(rx) * sind(theta) * sind(phi)), f32(f32(ry) * cosd(phi)), f32(f32(rz) * cosd(theta) * sind(phi))]


def float_path_torus_vertex(M, m, R, r, i, j):
    alpha = f32(f32(i / M) * 360.0)
    beta = f32(f32(f32(j / m) * 360.0) + 45.0)
    ring = f32(R) + f32(r) * sind(beta)
    return [f32(ring * sind(alpha)), f32(f32(r) * cosd(beta)), f32(ring * cosd(alpha))]


# The small mesh of the relax and smooth-normal cases: vertex 2 is used by three faces.
MESH_V = [[0.1, 0.2, 0.3], [1.7, 0.1, -0.4], [0.3, 1.9, 0.2], [1.1, 1.3, 0.9], [-0.6, 0.8, 1.4]]
MESH_F = [(0, 1, 2), (2, 1, 3), (0, 2, 4)]


def mesh_vertices():
    return [[f32(c) for c in v] for v in MESH_V]


def face_normal(V, f):
    A, B, C = V[f[0]], V[f[1]], V[f[2]]
    ab = [A[k] - B[k] for k in range(3)]
    bc = [B[k] - C[k] for k in range(3)]
    return [ab[1] * bc[2] - ab[2] * bc[1], ab[2] * bc[0] - ab[0] * bc[2], ab[0] * bc[1] - ab[1] * bc[0]]


def smooth_normal(i):
    V = mesh_vertices()
    faces = [f for f in MESH_F if i in f]
    S = [0.0, 0.0, 0.0]
    for f in faces:
        n = face_normal(V, f)
        S = [S[k] + n[k] for k in range(3)]
    return [f32(S[k] / len(faces)) for k in range(3)]


def relax_vertex(i, percent):
    V = mesh_vertices()
    t = f32(percent) / 100.0
    faces = [f for f in MESH_F if i in f]
    S = [0.0, 0.0, 0.0]
    for f in faces:
        for k in range(3):
            S[k] += (V[f[0]][k] + V[f[1]][k] + V[f[2]][k]) / 3.0
    return [f32(t * (S[k] / len(faces)) + (1 - t) * V[i][k]) for k in range(3)]


def sine_warp(x, y, z, amp, freq, phase):
    x, y, z = f32(x), f32(y), f32(z)
    amp = [f32(a) for a in amp]
    freq = [f32(q) for q in freq]
    phase = f32(phase)
    x = f32(x + 0.5 * amp[0] * sind(y * freq[0] * 100.0 + phase) * cosd(z * freq[0] * 100.0 + phase))
    y = f32(y + 0.5 * amp[1] * sind(z * freq[1] * 100.0 + phase) * cosd(x * freq[1] * 100.0 + phase))
    z = f32(z + 0.5 * amp[2] * sind(x * freq[2] * 100.0 + phase) * cosd(y * freq[2] * 100.0 + phase))
    return [x, y, z]


def fmt(values):
    return '{' + ', '.join('%.9gf' % v for v in values) + '}'


def blob_cell(cell, x, y, z, centre, strength):
    """A cell after fieldBlob: the integer part of p3 / (dx^2 + dy^2 + dz^2) x 100 + cell."""
    c = [f32(v) + 25.0 for v in centre]
    q = (x - c[0]) ** 2 + (y - c[1]) ** 2 + (z - c[2]) ** 2
    if q == 0:
        return cell
    return math.trunc(f32(strength) / q * 100 + cell)


def random_blob_cells(seed, strength, cells):
    """One blob of fieldRandomBlobs (count 1, mode 0, phase 0) added to an empty field."""
    r = Rand(seed)
    first = r.draw() % 256
    k = float(first - r.draw() % 256 + 22 * 0)
    sp = r.draw() % 20 + 10
    if r.draw() % 20 > 10:
        sp = -sp
    q = f32(0) * 100.0
    q1, q2 = -q / sp, q / sp
    S1 = math.sin(q / 20 / DEG + k + 11)
    C1 = cosd(-q / 11)
    S2 = sind(q1)
    C2 = math.cos(q1 / 35 / DEG + k + 22)
    S3 = math.sin(q2 / 22 / DEG - k)
    S4 = sind(q2 * 0.25)
    S5 = math.sin(2 * q2 / 33 / DEG - 22 * k)
    S7 = math.sin(q1 / 11 / DEG + k)
    cx = 25 + 10 * S1 + 10 * C1 * S2
    cy = 25 + 10 * C2 - 10 * S3 * S4
    cz = 25 + 10 * S7 - 5 * S5 * S2
    out = []
    for (x, y, z) in cells:
        out.append(math.trunc(f32(strength) / ((x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2) * 100 + 0))
    return k, (cx, cy, cz), out


def stamp_cells(vertex, R):
    """Cells fieldStampSpheres marks around one vertex (inside the field)."""
    g = [f32(v) * 10.0 + 25.0 for v in vertex]
    marked = []
    for i in range(math.trunc(g[0] - R), math.trunc(g[0] + R)):
        for j in range(math.trunc(g[1] - R), math.trunc(g[1] + R)):
            for k in range(math.trunc(g[2] - R), math.trunc(g[2] + R)):
                if (i - g[0]) ** 2 + (j - g[1]) ** 2 + (k - g[2]) ** 2 <= R * R:
                    marked.append((i, j, k))
    return marked


def tube_noise(p, seed, W):
    """tubeNoise(p, seed) with wobble phase W: p is the float argument, the result is a float."""
    p, W = f32(p), f32(W)
    r = Rand(-3 * seed)
    f = 2.0
    k = 0
    while (r.draw() % 10000) / 1000.0 > k:
        r1, r2 = r.draw(), r.draw()
        f = f + cosd((r2 % 2000) / 1000.0 * W + ((r1 % 512000) / 1000.0 + 45.0) * (-p) * 20.0)
        k += 1
    j = 0
    while (r.draw() % 2000) / 1000.0 > j:
        r1, r2 = r.draw(), r.draw()
        f = f * cosd((r2 % 2000) / 1000.0 * W + (45.0 - (r1 % 512000) / 1000.0) * p * 20.0)
        j += 1
    r3 = r.draw()
    return f32(sind((70.0 + 20.0 * sind((r3 % 2000) / 1000.0 * W)) * p) * f)


def tube_corner(a, b, c, m, h_steps, theta, W, low=False):
    """A corner of the strip after h_steps steps: the top ring at level h, or the bottom ring at
    h - e; angle theta degrees."""
    L = 32.0 * f32(a)
    e = f32(c) * 0.25
    h = 0.05
    for _ in range(h_steps):
        h = h + e
    level = h - e if low else h
    q = level / 32.0
    radius = (L - level) * 3 / L * 0.1 * f32(b)
    nx, ny, nz = tube_noise(f32(q), -3 * m, W), tube_noise(f32(q), -2 * m, W), tube_noise(f32(q), -8 * m, W)
    return [f32(sind(theta) * radius + nx), f32(ny + 16.0 * q), f32(cosd(theta) * radius + nz)]


def tube_first_normal(a, b, c, m, n, W):
    delta = 360 // n
    A = tube_corner(a, b, c, m, 0, 360, W)
    B = tube_corner(a, b, c, m, 0, 360, W, low=True)
    C = tube_corner(a, b, c, m, 0, 360 + delta, W, low=True)
    u = [A[k] - B[k] for k in range(3)]
    w = [B[k] - C[k] for k in range(3)]
    return A, B, C, [f32(u[1] * w[2] - u[2] * w[1]), f32(u[2] * w[0] - u[0] * w[2]), f32(u[0] * w[1] - u[1] * w[0])]


def show_particle(name, i, t, **kw):
    d, age, position, bright, psize, pspin = particle(i, f32(t), **kw)
    print('%s: particle %d, clock %d, age %r: {%s}, %.9gf, %.9gf, %.9gf' %
          (name, i, d, age, ', '.join('%.9gf' % v for v in position), bright, psize, pspin))


if __name__ == '__main__':
    t = f32(0.96199995)
    print('emission clock: t = %r, float path %r' % (t, f32(f32(2500 * f32(0.1)) + f32(f32(1000 * t) * f32(0.5)))))
    show_particle('clock 730 (float steps: 731)', 5, 0.96199995, speed=0.5)
    show_particle('plain', 5, 0.3)
    show_particle('t 0.25', 5, 0.25)
    show_particle('t 1.25', 5, 1.25)
    show_particle('before the wrap', 0, 0.25)
    show_particle('wraps', 0, 1.25)
    show_particle('backwards', 5, 0.3, speed=-1.0)
    show_particle('life skip 0.5', 3, 0.3, life_skip=0.5)
    show_particle('turbulence', 9, 0.6, speed=2.0, turbulence=0.5)
    show_particle('surface blend', 11, 0.3, blend=0.5, model=1)
    print('sphere(1.5, 1, 0.7, 7 segments, 5 rings) vertex (3, 2): %s (float angles: %s)' %
          (fmt(sphere_vertex(1.5, 1, 0.7, 7, 5, 3, 2)), fmt(float_path_sphere_vertex(1.5, 1, 0.7, 7, 5, 3, 2))))
    print('torus(7, 5, 3, 0.8) vertex (3, 2): %s (float angles: %s)' %
          (fmt(torus_vertex(7, 5, 3, 0.8, 3, 2)), fmt(float_path_torus_vertex(7, 5, 3, 0.8, 3, 2))))
    print('smooth normal of vertex 2: %s' % fmt(smooth_normal(2)))
    print('relax 40 of vertex 2: %s' % fmt(relax_vertex(2, 40)))
    print('sine warp of (0.2, 1, 0.5), amplitudes 2, frequencies 0.3, phase 10: %s' %
          fmt(sine_warp(0.2, 1, 0.5, [2, 2, 2], [0.3, 0.3, 0.3], 10)))
    print('blob (0.1, 0, 0) strength 0.09 at cell (25, 25, 25): %d (float steps: 899)' %
          blob_cell(0, 25, 25, 25, (0.1, 0, 0), 0.09))
    print('cell 16777217 after a strength-0 blob: %d' % blob_cell(16777217, 3, 4, 5, (0, 0, 0), 0))
    k, c, cells = random_blob_cells(5, 100, [(25, 25, 25), (20, 30, 10)])
    print('random blob, seed 5: k %r, centre %r, cells (25,25,25) (20,30,10): %s' % (k, c, cells))
    print('stamp (0.1, 0, 0) radius 1: %s' % sorted(stamp_cells((0.1, 0, 0), 1)))
    print('stamp (0, 0, 0) radius 1: %s' % sorted(stamp_cells((0, 0, 0), 1)))
    for p, seed, W in ((0.1, 5, 0.0), (0.37, -4, 128.0), (0.02, 0, 3.5), (0.4375, 7, 200.0)):
        print('tube noise (%r, %d, W %r): %.9gf' % (p, seed, W, tube_noise(p, seed, W)))
    A, B, C, N = tube_first_normal(0.5, 2, 0.4, 3, 7, 64)
    print('tube (0.5, 2, 0.4, 3, 7 sides, W 64), first quad: A %s B %s C %s normal %s' % (fmt(A), fmt(B), fmt(C), fmt(N)))
