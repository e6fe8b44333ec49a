/*
 * Builds shader packs in three steps. NamedShaderCode makes a minimal token stream whose comment
 * token carries the name. ShaderPackMember lays out a zeroed table of 16-bit sizes, then appends
 * each shader's code in table order. ShaderPackBlock puts that member as the only file of a
 * one-folder archive and LZ-encodes the whole archive.
 */
#include "tools/shaderpack/shader_pack_writer.h"

#include <algorithm>

#include "tools/kvapack/kva_layout.h"
#include "tools/kvapack/kva_writer.h"

namespace {

// Appends the value low byte first.
void Put32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The shader's index in the size table: vertex slots first, then pixel slots.
std::size_t TableIndex(const PackedShader& shader) {
    // Pixel slots come after all 16384 * 6 = 98304 vertex entries, so pixel slot 2454 maps to
    // index 100758.
    return shader.vertex ? std::size_t(shader.slot)
                         : std::size_t{kShaderPackVertexRows} * kShaderPackSlotsPerRow +
                               std::size_t(shader.slot);
}

}  // namespace

std::vector<std::uint8_t> NamedShaderCode(bool vertex, const std::string& name) {
    std::string padded = name;
    // Always adds at least one NUL. A 14-character name becomes 16 bytes (4 tokens), and a
    // 16-character name becomes 20.
    padded.resize((padded.size() / 4 + 1) * 4, '\0');
    std::vector<std::uint8_t> code;
    Put32(&code, vertex ? 0xFFFE0200u : 0xFFFF0200u);
    Put32(&code, 0xFFFEu | (static_cast<std::uint32_t>(padded.size() / 4) << 16));
    code.insert(code.end(), padded.begin(), padded.end());
    Put32(&code, kShaderEndToken);
    return code;
}

std::vector<std::uint8_t> ShaderPackMember(std::vector<PackedShader> shaders) {
    std::sort(shaders.begin(), shaders.end(), [](const PackedShader& a, const PackedShader& b) {
        return TableIndex(a) < TableIndex(b);
    });
    // 23296 * 6 entries of 2 bytes give a table of 279552 bytes. Slots with no shader keep size 0.
    std::vector<std::uint8_t> member(std::size_t{kShaderPackRows} * kShaderPackSlotsPerRow * 2, 0);
    for (const PackedShader& shader : shaders) {
        const std::size_t at = TableIndex(shader) * 2;
        // The size is stored in two bytes, low byte first.
        member[at] = static_cast<std::uint8_t>(shader.code.size());
        member[at + 1] = static_cast<std::uint8_t>(shader.code.size() >> 8);
        member.insert(member.end(), shader.code.begin(), shader.code.end());
    }
    return member;
}

std::vector<std::uint8_t> ShaderPackBlock(const std::vector<std::uint8_t>& member,
                                          const std::string& memberName, bool compressMember) {
    PackNode root;
    root.isDirectory = true;
    PackNode file;
    file.name = memberName;
    file.data = member;
    root.children.push_back(file);
    PackOptions options;
    options.compress = compressMember;
    std::vector<std::uint8_t> archive;
    // LayOutArchive reports failure as a non-empty message, and this turns that into an empty
    // result.
    if (!LayOutArchive(root, options, &archive).empty()) return {};
    return EncodeArchiveLz(archive);
}
