// Writing shader packs: the member's size table and code, and the keyed archive around it as
// one LZ block, the form the engine embeds. The build-time tool makes the built-in pack with
// it; tests make packs of their own.
//
// Shader code is a run of 32-bit little-endian tokens: a version token (0xFFFE0000 for vertex
// shaders, 0xFFFF0000 for pixel shaders, with major * 256 + minor in the low 16 bits), a
// comment token (0xFFFE in the low 16 bits, the number of comment tokens in the high 16)
// holding the shader's name, and the end token 0x0000FFFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kShaderPackRows = 23296;
inline constexpr int kShaderPackVertexRows = 16384;
inline constexpr int kShaderPackSlotsPerRow = 6;
inline constexpr std::uint32_t kShaderEndToken = 0x0000FFFFu;

struct PackedShader {
    bool vertex;
    int slot;  // vertex-shader slot 0-98303 or pixel-shader slot 0-41471
    std::vector<std::uint8_t> code;
};

// The code of a shader model 2 shader that carries its name.
std::vector<std::uint8_t> NamedShaderCode(bool vertex, const std::string& name);
// The size table, then the code of the shaders in slot order (vertex shaders first).
std::vector<std::uint8_t> ShaderPackMember(std::vector<PackedShader> shaders);
// A version-2 archive keyed without a key string holding the member under the name (LZ
// compressed when asked), as one LZ block; empty when it cannot be laid out.
std::vector<std::uint8_t> ShaderPackBlock(const std::vector<std::uint8_t>& member,
                                          const std::string& memberName = "KvShaderPack.bin",
                                          bool compressMember = true);
