// The built-in shader pack: an LZ block inside the program that decodes to a keyed archive
// holding one compressed member, "KvShaderPack.bin". The member starts with a table of
// 23 296 rows of six 16-bit code sizes (98 304 vertex-shader slots, then 41 472 pixel-shader
// slots, in row order), followed by the code of every slot whose size is not 0, in slot order.
// This module decodes the pack and finds each slot's code; making shader objects from it is
// the shader set-up's (shaders.h). The pack's bytes are made at build time by tools/shaderpack.
#pragma once

#include <cstddef>
#include <cstdint>

extern const unsigned char kBuiltinShaderPackBlock[];
extern const std::size_t kBuiltinShaderPackBlockSize;

inline constexpr int kVertexShaderSlots = 98304;
inline constexpr int kPixelShaderSlots = 41472;
// Where the code starts in the member: right after the size table.
inline constexpr std::size_t kShaderPackCodeStart = 279552;

// 1 when the pack member is available (also when it already was), else 0.
int LoadBuiltinShaderPack();
// The same from any pack block (tests and the fuzz target): 1, or 0 for a block that is no
// sound pack (nothing is kept then). A loaded pack is kept as it is.
int LoadShaderPackBlock(const void* block, std::size_t size);
int IsShaderPackLoaded();
// Forgets the pack and frees its two buffers (the slot table keeps its room).
void DiscardShaderPack();
// The code of a slot, or null for an empty slot, a slot out of range or no pack.
const std::uint8_t* ShaderPackCode(int vertex, int slot, int* size);
