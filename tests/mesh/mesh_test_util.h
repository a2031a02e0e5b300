// Helpers for the mesh tests: run one operation, write model word lists, record emitted calls.
#pragma once
#include <cstring>
#include <initializer_list>
#include <vector>

#include "mesh/mesh_builder.h"
#include "mesh/mesh_ops.h"

namespace meshtest {

// Empties all work meshes and switches the selection off.
inline void resetWork() {
  for (MeshBuffer& m : workMeshes) m.vertexCount = m.faceCount = 0;
  activeBox = -1;
}

// Runs one operation from slot 1 with the given parameters (the rest 0).
inline void run(int32_t code, std::initializer_list<float> params) {
  OpSlot& slot = opSlots[1];
  std::memset(&slot, 0, sizeof slot);
  slot.opcode = code;
  slot.paramCount = static_cast<int32_t>(params.size());
  int k = 0;
  for (float p : params) slot.params[k++] = p;
  runOperation(code, 1);
}

inline int32_t bits(float f) {
  int32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

struct Record {
  int32_t code;
  std::vector<float> params;
};

struct InputMesh {
  std::vector<float> positions;  // x, y, z per vertex
  struct Face {
    int32_t a, b, c;
    float uv[6];
  };
  std::vector<Face> faces;
};

// A model's W words: header, records, ten input-mesh blocks (mesh 0 optionally given).
inline std::vector<int32_t> modelWords(const std::vector<Record>& records, int32_t flat = 0,
                                       const InputMesh* input0 = nullptr) {
  std::vector<int32_t> w = {bits(1), bits(1), bits(1), bits(0.5f), flat,
                            static_cast<int32_t>(records.size() + 1), 0, 0};
  for (const Record& r : records) {
    w.push_back(r.code);
    w.push_back(static_cast<int32_t>(r.params.size()));
    for (float p : r.params) w.push_back(bits(p));
  }
  for (int k = 0; k < 10; ++k) {
    if (k == 0 && input0) {
      w.push_back(static_cast<int32_t>(input0->positions.size() / 3));
      w.push_back(static_cast<int32_t>(input0->faces.size()));
      for (float p : input0->positions) w.push_back(bits(p));
      for (const InputMesh::Face& f : input0->faces) {
        w.insert(w.end(), {f.a, f.b, f.c});
        for (float t : f.uv) w.push_back(bits(t));
      }
    } else {
      w.insert(w.end(), {0, 0});
    }
  }
  return w;
}

// Records what emitMesh sends.
struct RecordingEmitter : MeshEmitter {
  struct Call {
    char kind;  // 'b' begin, 'n' normal, 't' texCoord, 'v' vertex, 'e' end
    float x, y, z;
  };
  std::vector<Call> calls;
  void begin() override { calls.push_back({'b', 0, 0, 0}); }
  void normal(float x, float y, float z) override { calls.push_back({'n', x, y, z}); }
  void texCoord(float u, float v) override { calls.push_back({'t', u, v, 0}); }
  void vertex(float x, float y, float z) override { calls.push_back({'v', x, y, z}); }
  void end() override { calls.push_back({'e', 0, 0, 0}); }
  std::string kinds() const {
    std::string s;
    for (const Call& c : calls) s += c.kind;
    return s;
  }
};

inline float cross(const MeshBuffer& m, int32_t f, int axis) {
  float n[3];
  faceNormal(m, f, n[0], n[1], n[2]);
  return n[axis];
}

}  // namespace meshtest
