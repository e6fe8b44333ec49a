// shaderpack: writes the engine's built-in shader pack as a C++ source.
//   shaderpack OUTPUT.cpp
// The pack holds the two shaders that start-up makes to prove that the device takes shader
// code (tools/shaderpack/shader_pack_writer.h gives the code's form); no draw runs them.
#include <cstdio>
#include <vector>

#include "tools/shaderpack/shader_pack_writer.h"

namespace {

bool WriteSource(const char* path, const std::vector<std::uint8_t>& block) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) return false;
    std::fprintf(out,
                 "// Made by tools/shaderpack at build time: the built-in shader pack.\n"
                 "#include \"engine/graphics/shader_pack.h\"\n\n"
                 "extern const unsigned char kBuiltinShaderPackBlock[] = {");
    for (std::size_t i = 0; i < block.size(); ++i)
        std::fprintf(out, "%s%u,", i % 20 == 0 ? "\n    " : "", block[i]);
    std::fprintf(out, "\n};\nextern const std::size_t kBuiltinShaderPackBlockSize = %zu;\n",
                 block.size());
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shaderpack OUTPUT.cpp\n");
        return 2;
    }
    const std::vector<std::uint8_t> member = ShaderPackMember({
        {true, 32774, NamedShaderCode(true, "KvScreenVertex")},
        {false, 2454, NamedShaderCode(false, "KvScreenPixel")},
    });
    const std::vector<std::uint8_t> block = ShaderPackBlock(member);
    if (block.empty()) {
        std::fprintf(stderr, "shaderpack: the pack cannot be laid out\n");
        return 1;
    }
    if (!WriteSource(argv[1], block)) {
        std::fprintf(stderr, "shaderpack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
