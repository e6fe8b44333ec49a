// Arbitrary bytes as a shader pack block: the outer LZ block, the archive inside it, the
// pack member and its size table. A block is refused or loaded; a loaded pack's every slot
// lies inside the member. Never a read or write out of bounds.
#include <cstdint>

#include "engine/graphics/shader_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (LoadShaderPackBlock(data, size) == 1) {
        // Touch every slot's first and last byte.
        unsigned sum = 0;
        for (int vertex = 0; vertex <= 1; ++vertex) {
            const int slots = vertex ? kVertexShaderSlots : kPixelShaderSlots;
            for (int slot = 0; slot < slots; ++slot) {
                int length = 0;
                const std::uint8_t* code = ShaderPackCode(vertex, slot, &length);
                if (code) sum += code[0] + code[length - 1];
            }
        }
        if (sum == 0xFFFFFFFFu) __builtin_trap();  // keeps the reads
    }
    DiscardShaderPack();
    return 0;
}
