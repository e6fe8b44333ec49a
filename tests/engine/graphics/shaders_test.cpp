#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/graphics/buffer_handles.h"
#include "engine/graphics/device_restore.h"
#include "engine/graphics/direct3d_device.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/shader_pack.h"
#include "engine/graphics/shaders.h"
#include "engine/graphics/vertex_batch.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/engine_fixture.h"
#include "tools/kvapack/kva_writer.h"
#include "tools/shaderpack/shader_pack_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// These are the tokens that open shader code in the Direct3D 9 bytecode format. The high half
// marks a vertex or pixel shader, and the low half holds the version, here 2.0.
constexpr DWORD kVertexVersion2 = 0xFFFE0200u;
constexpr DWORD kPixelVersion2 = 0xFFFF0200u;

// Reads the 32-bit token at a token index, not a byte index. memcpy means code need not be 4-byte
// aligned here, and index 0 is the version token.
DWORD TokenAt(const std::uint8_t* code, int index) {
    DWORD token;
    std::memcpy(&token, code + index * 4, 4);
    return token;
}

// A pack whose probe slots hold the given code (none when empty).
Bytes PackWithProbes(const Bytes& vertexCode, const Bytes& pixelCode) {
    // Only a non-empty code vector gets a probe slot, so either probe can be left out.
    std::vector<PackedShader> shaders;
    if (!vertexCode.empty()) shaders.push_back({true, kProbeVertexShaderSlot, vertexCode});
    if (!pixelCode.empty()) shaders.push_back({false, kProbePixelShaderSlot, pixelCode});
    return ShaderPackBlock(ShaderPackMember(shaders));
}

// ---- The pack reader ----

class ShaderPackTest : public ::testing::Test {
protected:
    // The loaded pack persists between tests, so it is discarded on both sides of each one.
    void SetUp() override { DiscardShaderPack(); }
    void TearDown() override { DiscardShaderPack(); }
};

TEST_F(ShaderPackTest, EverySlotFindsItsCodeInSlotOrder) {
    // Both ends of each kind's range, plus slots 5 and 6, are filled, and the empty slots between
    // them must read as absent.
    const std::vector<PackedShader> shaders = {
        {true, 0, NamedShaderCode(true, "first")},
        {true, 5, NamedShaderCode(true, "row zero, last")},
        {true, 6, NamedShaderCode(true, "row one")},
        {true, kVertexShaderSlots - 1, NamedShaderCode(true, "last vertex")},
        {false, 0, NamedShaderCode(false, "first pixel")},
        {false, kPixelShaderSlots - 1, NamedShaderCode(false, "last pixel shader")},
    };
    const Bytes block = ShaderPackBlock(ShaderPackMember(shaders));
    ASSERT_EQ(LoadShaderPackBlock(block.data(), block.size()), 1);
    EXPECT_EQ(IsShaderPackLoaded(), 1);
    for (const PackedShader& shader : shaders) {
        int size = 0;
        const std::uint8_t* code = ShaderPackCode(shader.vertex, shader.slot, &size);
        ASSERT_NE(code, nullptr) << shader.slot;
        EXPECT_EQ(Bytes(code, code + size), shader.code) << shader.slot;
    }
    // size starts at -1 so the check shows that an empty slot writes 0. The lookups after it use
    // one past each kind's range and -1, and pass a null size pointer.
    int size = -1;
    EXPECT_EQ(ShaderPackCode(1, 1, &size), nullptr);  // an empty slot
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ShaderPackCode(1, kVertexShaderSlots, nullptr), nullptr);
    EXPECT_EQ(ShaderPackCode(0, kPixelShaderSlots, nullptr), nullptr);
    EXPECT_EQ(ShaderPackCode(0, -1, nullptr), nullptr);
}

TEST_F(ShaderPackTest, BuiltInPackHoldsTheProbeShadersAndLoadsOnce) {
    // The built-in pack must carry both probe shaders, each opening with the matching version-2
    // token and passing the whole-code check.
    ASSERT_EQ(LoadBuiltinShaderPack(), 1);
    int vertexSize = 0, pixelSize = 0;
    const std::uint8_t* vertex = ShaderPackCode(1, kProbeVertexShaderSlot, &vertexSize);
    const std::uint8_t* pixel = ShaderPackCode(0, kProbePixelShaderSlot, &pixelSize);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(TokenAt(vertex, 0), kVertexVersion2);
    EXPECT_EQ(TokenAt(pixel, 0), kPixelVersion2);
    EXPECT_TRUE(IsShaderCodeWhole(vertex, vertexSize));
    EXPECT_TRUE(IsShaderCodeWhole(pixel, pixelSize));
    // A second load decodes nothing: the same code, no new block.
    const int blocks = AllocatedBlocks();
    EXPECT_EQ(LoadBuiltinShaderPack(), 1);
    EXPECT_EQ(ShaderPackCode(1, kProbeVertexShaderSlot, nullptr), vertex);
    EXPECT_EQ(AllocatedBlocks(), blocks);
    // After discarding, the pack reports unloaded and the earlier slot returns null.
    DiscardShaderPack();
    EXPECT_EQ(IsShaderPackLoaded(), 0);
    EXPECT_EQ(ShaderPackCode(1, kProbeVertexShaderSlot, nullptr), nullptr);
}

TEST_F(ShaderPackTest, StoredMemberIsReadLikeACompressedOne) {
    const Bytes code = NamedShaderCode(true, "stored");
    // The final false builds the member in the stored form this test is about, under the default
    // member name. It must be found exactly as a compressed member would be.
    const Bytes block =
        ShaderPackBlock(ShaderPackMember({{true, 9, code}}), "KvShaderPack.bin", false);
    ASSERT_EQ(LoadShaderPackBlock(block.data(), block.size()), 1);
    int size = 0;
    const std::uint8_t* found = ShaderPackCode(1, 9, &size);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Bytes(found, found + size), code);
}

// A broken block together with the name used in its failure messages.
struct BrokenPack {
    const char* name;
    Bytes block;
};

// A member whose table is whole but whose first slot announces code that is not there.
Bytes MemberShortOfItsCode() {
    // Starts from an empty table, puts 100 in its first byte, then appends only 99 zero bytes, so
    // the announced code would run past the member's end.
    Bytes member = ShaderPackMember({});
    member[0] = 100;
    member.insert(member.end(), 99, 0);
    return member;
}

TEST_F(ShaderPackTest, BrokenPacksAreRefusedAndLeaveNothingBehind) {
    const Bytes good = PackWithProbes(NamedShaderCode(true, "v"), NamedShaderCode(false, "p"));
    // Among the cases, the cut pack is a good pack with its last 10 bytes removed, and the
    // archive-less block is a valid LZ encoding of 300 plain bytes.
    const BrokenPack cases[] = {
        {"empty", {}},
        {"no LZ block", Bytes(32, 0x5A)},
        {"cut short", Bytes(good.begin(), good.end() - 10)},
        {"no archive inside", EncodeArchiveLz(Bytes(300, 7))},
        {"no pack member", ShaderPackBlock(ShaderPackMember({}), "Other.bin")},
        {"member shorter than its table", ShaderPackBlock(Bytes(1000, 0))},
        {"code missing", ShaderPackBlock(MemberShortOfItsCode())},
    };
    for (const BrokenPack& c : cases) {
        // The allocator's block count before and after each case shows that a refusal frees
        // whatever it decoded. Loading the good pack last shows that the refusals left the reader
        // usable.
        const int blocks = AllocatedBlocks();
        EXPECT_EQ(LoadShaderPackBlock(c.block.data(), c.block.size()), 0) << c.name;
        EXPECT_EQ(IsShaderPackLoaded(), 0) << c.name;
        EXPECT_EQ(AllocatedBlocks(), blocks) << c.name;
    }
    EXPECT_EQ(LoadShaderPackBlock(good.data(), good.size()), 1);
}

TEST(ShaderCodeTest, OnlyWholeCodeWithAnEndTokenIsGivenToTheDevice) {
    // The code is copied into an aligned 64-byte buffer, so between the calls only the length and
    // the start address change.
    const Bytes whole = NamedShaderCode(true, "whole");
    alignas(4) std::uint8_t buffer[64] = {};
    std::memcpy(buffer, whole.data(), whole.size());
    const int size = static_cast<int>(whole.size());
    EXPECT_TRUE(IsShaderCodeWhole(buffer, size));
    EXPECT_FALSE(IsShaderCodeWhole(buffer, size - 4));  // the end token cut off
    EXPECT_FALSE(IsShaderCodeWhole(buffer, size - 1));  // not whole tokens
    EXPECT_FALSE(IsShaderCodeWhole(buffer, 4));         // a version token alone
    EXPECT_FALSE(IsShaderCodeWhole(nullptr, size));
    // The same bytes moved to an odd address are refused, so the check also requires a
    // 4-byte-aligned start.
    std::uint8_t* unaligned = buffer + 1;
    std::memmove(unaligned, whole.data(), whole.size());
    EXPECT_FALSE(IsShaderCodeWhole(unaligned, size));
}

// ---- Full brightness ----

TEST(MaxBrightnessTest, ColoursKeepHueAndSaturationAtFullValue) {
    struct Case {
        int r, g, b;
        int outR, outG, outB;
    };
    // s = (max - min) * 255 / max; min -> 255 - s; mid -> 255 - s * (255 - (mid - min) * 255 /
    // (max - min)) / 255, all truncated. (200, 100, 50): s = 191, mid 85 -> 128, min 64.
    const Case cases[] = {
        {0, 0, 0, 255, 255, 255},     {100, 100, 100, 255, 255, 255}, {254, 0, 0, 255, 0, 0},
        {200, 100, 50, 255, 128, 64}, {50, 200, 100, 64, 255, 128},   {0, 0, 128, 0, 0, 255},
        {100, 100, 0, 255, 255, 0},   {300, 0, 0, 255, 0, 0},         {-5, 0, 0, 255, 255, 255},
    };
    // With equal channels, grey and black both come out white. For (0, 0, 128), s is 255, so the
    // zero channels stay 0 and blue becomes 255. (100, 100, 0) keeps yellow because its mid equals
    // its max. The out-of-range rows give what their inputs clamped to 0..255 would give.
    for (const Case& c : cases) {
        int r = -1, g = -1, b = -1;
        ConvertToMaxBrightness(c.r, c.g, c.b, &r, &g, &b);
        EXPECT_EQ(r, c.outR) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(g, c.outG) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(b, c.outB) << c.r << "," << c.g << "," << c.b;
    }
}

// ---- Start-up on the headless host ----

class ShaderEngineTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        ResetD3D9StandIn();
        DiscardShaderPack();
        ScreenMode = ScreenModeState{};
        SetScreenMode(640, 360, 16, 60);
    }
    void TearDown() override {
        EndEngine();
        DiscardShaderPack();
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        EngineFixture::TearDown();
    }
    void StartWithShaderVersions(DWORD vertex, DWORD pixel) {
        D3D9StandIn().vertexShaderVersion = vertex;
        D3D9StandIn().pixelShaderVersion = pixel;
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(ScreenMode.hardware, 1);
    }
    bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }
    // Counts the declarations that exist; the tests expect either all of them or none.
    static int DeclarationCount() {
        int made = 0;
        for (int i = 0; i < kVertexDeclarationCount; ++i)
            made += GetVertexDeclaration(i) != nullptr;
        return made;
    }
    // The -1 fill shows that the device call actually wrote the four floats.
    static std::vector<float> PixelRegisterZero() {
        std::vector<float> r(4, -1.0f);
        GraphicsDevice.device->GetPixelShaderConstantF(0, r.data(), 1);
        return r;
    }
};

TEST_F(ShaderEngineTest, ShadersRunOnlyWithVersionTwoOfBothKinds) {
    struct Case {
        DWORD vertex, pixel;
        int flag;
    };
    // Only the 0x0200 pair turns shaders on. A 3.0 vertex with a 1.4 pixel version, the reverse,
    // and zero versions all leave them off.
    const Case cases[] = {{0x0200, 0x0200, 1}, {0x0300, 0x0104, 0}, {0x0104, 0x0300, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vertex << " " << c.pixel);
        StartWithShaderVersions(c.vertex, c.pixel);
        EXPECT_EQ(GraphicsDevice.shaderFlag, c.flag);
        EXPECT_TRUE(LogHas(c.flag ? "プログラマブルシェーダーを使用します"
                                  : "プログラマブルシェーダーを使用しません"));
        EXPECT_EQ(DeclarationCount(), c.flag ? kVertexDeclarationCount : 0);
        // With shaders on, the brightness volume texture exists and the model level reads 200.
        // With shaders off, there is no texture and the level is 0.
        EXPECT_EQ(GetMaxBrightnessVolumeTexture() != nullptr, c.flag == 1);
        EXPECT_EQ(QueryShaderModelLevel(), c.flag ? 200 : 0);
        // Register 0 reaches the device only with shaders on.
        const std::vector<float> expected =
            c.flag ? std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f} : std::vector<float>(4, 0.0f);
        EXPECT_EQ(PixelRegisterZero(), expected);
        EndEngine();
        EXPECT_EQ(D3D9LiveObjectCount(), 0);
        EXPECT_EQ(IsShaderPackLoaded(), 0);
        EXPECT_EQ(DeclarationCount(), 0);
        ResetD3D9StandIn();
    }
}

TEST_F(ShaderEngineTest, VolumeTextureIsMadeInTheDefaultPoolAtItsSize) {
    StartWithShaderVersions(0x0200, 0x0200);
    IDirect3DVolumeTexture9* texture = GetMaxBrightnessVolumeTexture();
    ASSERT_NE(texture, nullptr);
    D3DVOLUME_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 128u);
    EXPECT_EQ(desc.Height, 128u);
    EXPECT_EQ(desc.Depth, 128u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // Direct3D 9 loses default-pool resources with the device, so this texture has to be made
    // again whenever the device is restored.
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
}

TEST_F(ShaderEngineTest, PackWhoseProbeShadersTheDeviceRefusesLeavesShadersOff) {
    const Bytes vertex = NamedShaderCode(true, "v");
    const Bytes pixel = NamedShaderCode(false, "p");
    // Byte 1 of the little-endian version token holds the major version, so writing 3 turns 2.0
    // into 3.0.
    Bytes vertexThree = vertex;
    vertexThree[1] = 3;  // version 3.0 on a 2.0 device
    // Dropping the last 4 bytes removes the end token but keeps whole tokens.
    const Bytes noEnd(vertex.begin(), vertex.end() - 4);
    struct Case {
        const char* name;
        Bytes block;
    };
    const Case cases[] = {
        {"no vertex probe", PackWithProbes({}, pixel)},
        {"no pixel probe", PackWithProbes(vertex, {})},
        {"vertex code without an end token", PackWithProbes(noEnd, pixel)},
        {"vertex shader 3.0", PackWithProbes(vertexThree, pixel)},
        {"pixel slot holding vertex code", PackWithProbes(vertex, vertex)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EndEngine discards the pack, so each case loads its own before starting. Startup
        // succeeds, but the probe check fails, so shaders stay off with no declarations and
        // nothing alive after EndEngine.
        ASSERT_EQ(LoadShaderPackBlock(c.block.data(), c.block.size()), 1);
        StartWithShaderVersions(0x0200, 0x0200);
        EXPECT_EQ(GraphicsDevice.shaderFlag, 0);
        EXPECT_TRUE(LogHas("プログラマブルシェーダーを使用しません"));
        EXPECT_EQ(DeclarationCount(), 0);
        EndEngine();
        EXPECT_EQ(D3D9LiveObjectCount(), 0);
        ResetD3D9StandIn();
    }
}

TEST_F(ShaderEngineTest, DrawPreparationSwitchesBoundShadersOffUnlessKept) {
    StartWithShaderVersions(0x0200, 0x0200);
    IDirect3DVertexShader9* vertex = PackVertexShader(kProbeVertexShaderSlot);
    IDirect3DPixelShader9* pixel = PackPixelShader(kProbePixelShaderSlot);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    ASSERT_EQ(SetVertexShaderCached(vertex), 0);
    ASSERT_EQ(SetPixelShaderCached(pixel), 0);
    // Direct3D 9 Get calls add a reference, so each pointer is noted and released at once; only
    // its identity is compared.
    auto deviceShaders = [] {
        IDirect3DVertexShader9* v = nullptr;
        IDirect3DPixelShader9* p = nullptr;
        GraphicsDevice.device->GetVertexShader(&v);
        GraphicsDevice.device->GetPixelShader(&p);
        std::pair<void*, void*> held{v, p};
        if (v) v->Release();
        if (p) p->Release();
        return held;
    };
    // With kDrawKeepShaders, the bound shaders stay on the device.
    PrepareDrawState(nullptr, nullptr, kDrawKeepShaders);
    EXPECT_EQ(deviceShaders(), (std::pair<void*, void*>{vertex, pixel}));
    // Tracing starts here, so only the two preparations without the keep flag are recorded.
    D3D9StandIn().trace = true;
    ClearD3D9CallTrace();
    PrepareDrawState(nullptr, nullptr, 0);
    EXPECT_EQ(deviceShaders(), (std::pair<void*, void*>{nullptr, nullptr}));
    EXPECT_EQ(BoundVertexShader(), nullptr);
    // Off once: the next preparation finds them off and writes nothing.
    PrepareDrawState(nullptr, nullptr, 0);
    // Across both preparations, exactly one null write per shader kind is expected, which means
    // the second preparation wrote nothing.
    int offWrites = 0;
    for (const std::string& call : D3D9CallTrace())
        offWrites += call == "SetVertexShader null" || call == "SetPixelShader null";
    EXPECT_EQ(offWrites, 2);
}

// ---- Buffer and shader handles ----

TEST_F(ShaderEngineTest, VertexBufferDataGoesToTheCopyAndTheDeviceWithinItsRange) {
    StartWithShaderVersions(0x0200, 0x0200);
    // The data cases below show a capacity of four elements. The bits from 27 up carry the
    // handle's kind.
    const int handle = CreateVertexBufferHandle(0, 4, 4);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(handle >> 27, kVertexBufferHandleKind);
    BufferRecord* record = VertexBufferRecord(handle);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->vertexBuffer, nullptr);
    struct Case {
        int first, count, result;
    };
    // A count of 0 at first 4 is accepted. A negative first, a range ending past the end (3 + 2 =
    // 5) and a negative count are refused.
    const Case cases[] = {{0, 4, 0}, {2, 2, 0}, {4, 0, 0}, {-1, 1, -1}, {3, 2, -1}, {0, -1, -1}};
    const std::uint32_t data[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    for (const Case& c : cases)
        EXPECT_EQ(SetVertexBufferData(c.first, data, c.count, handle), c.result) << c.first;
    // After {0, 4} and {2, 2}: 1, 2, 1, 2.
    const std::uint32_t expected[4] = {0x11111111, 0x22222222, 0x11111111, 0x22222222};
    // The record's own copy and the device buffer must hold the same bytes.
    EXPECT_EQ(std::memcmp(record->data, expected, sizeof expected), 0);
    void* locked = nullptr;
    // The buffer is left locked so that the next data call's own lock fails; it is unlocked only
    // after that check.
    ASSERT_EQ(record->vertexBuffer->Lock(0, 0, &locked, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(locked, expected, sizeof expected), 0);
    // A lock that fails leaves the copy alone.
    EXPECT_EQ(SetVertexBufferData(0, data, 1, handle), -1);
    EXPECT_TRUE(LogHas("頂点バッファのロックに失敗しました"));
    record->vertexBuffer->Unlock();
    // A handle one above a valid one is refused, so a handle must match its record exactly.
    EXPECT_EQ(SetVertexBufferData(0, data, 1, handle + 1), -1);  // another check number
}

TEST_F(ShaderEngineTest, BuffersComeBackWithTheirDataAfterDeviceLoss) {
    StartWithShaderVersions(0x0200, 0x0200);
    // Element sizes 4 and 2 match the uint32 vertices and uint16 indices written below.
    const int vertex = CreateVertexBufferHandle(0, 4, 2);
    const int index = CreateIndexBufferHandle(0, 2, 3);
    const Bytes code = NamedShaderCode(true, "handle");
    // The code is copied into DWORD storage so its tokens are 4-byte aligned, which the whole-code
    // check requires.
    std::vector<DWORD> tokens(code.size() / 4);
    std::memcpy(tokens.data(), code.data(), code.size());
    const int shader = CreateShaderHandle(1, tokens.data(), static_cast<int>(code.size()));
    ASSERT_GE(vertex, 0);
    ASSERT_GE(index, 0);
    ASSERT_GE(shader, 0);
    const std::uint32_t vertices[2] = {7, 9};
    const std::uint16_t indices[3] = {1, 2, 3};
    ASSERT_EQ(SetVertexBufferData(0, vertices, 2, vertex), 0);
    ASSERT_EQ(SetIndexBufferData(0, indices, 3, index), 0);
    LoseD3D9Devices();
    ASSERT_EQ(RestoreGraphicsAfterLoss(), 0);
    ASSERT_EQ(ScreenMode.hardware, 1);
    void* locked = nullptr;
    ASSERT_NE(VertexBufferRecord(vertex)->vertexBuffer, nullptr);
    ASSERT_EQ(VertexBufferRecord(vertex)->vertexBuffer->Lock(0, 0, &locked, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(locked, vertices, sizeof vertices), 0);
    VertexBufferRecord(vertex)->vertexBuffer->Unlock();
    ASSERT_NE(IndexBufferRecord(index)->indexBuffer, nullptr);
    ASSERT_EQ(IndexBufferRecord(index)->indexBuffer->Lock(0, 0, &locked, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(locked, indices, sizeof indices), 0);
    IndexBufferRecord(index)->indexBuffer->Unlock();
    EXPECT_NE(ShaderHandleRecord(shader)->vertexShader, nullptr);
    EXPECT_EQ(GraphicsDevice.shaderFlag, 1);
    // Ending the engine empties all three handle tables and releases every device object.
    EndEngine();
    EXPECT_EQ(VertexBufferCount() + IndexBufferCount() + ShaderHandleCount(), 0);
    EXPECT_EQ(D3D9LiveObjectCount(), 0);
}

TEST_F(ShaderEngineTest, DeletingLowersTheHighWaterMarkPastEmptySlots) {
    // Versions 0 start without shaders. Type 1 index buffers then get no device buffer, but
    // handles are still given out.
    StartWithShaderVersions(0, 0);
    const int a = CreateIndexBufferHandle(1, 4, 8);
    const int b = CreateIndexBufferHandle(1, 4, 8);
    const int c = CreateIndexBufferHandle(1, 4, 8);
    ASSERT_GE(c, 0);
    EXPECT_EQ(IndexBufferRecord(a)->indexBuffer, nullptr);  // no device with mixed processing
    // The high-water mark is one past the highest used slot: 3 for slots 0 to 2. Deleting b (slot
    // 1) leaves it at 3. Deleting c (slot 2) then lowers it past the empty slot 1 to 1.
    EXPECT_EQ(IndexBufferHighWaterMark(), 3);
    EXPECT_EQ(DeleteIndexBuffer(b), 0);
    EXPECT_EQ(IndexBufferHighWaterMark(), 3);
    EXPECT_EQ(DeleteIndexBuffer(b), -1);  // gone
    EXPECT_EQ(DeleteIndexBuffer(c), 0);
    EXPECT_EQ(IndexBufferHighWaterMark(), 1);
    EXPECT_EQ(IndexBufferCount(), 1);
    // Handles are checked by kind, so the vertex-buffer and shader deletes refuse an index-buffer
    // handle, and -1 is refused too.
    EXPECT_EQ(DeleteVertexBuffer(a), -1);  // an index-buffer handle
    EXPECT_EQ(DeleteShaderHandle(a), -1);
    EXPECT_EQ(DeleteIndexBuffer(-1), -1);
    // The low 16 bits hold the slot, and the new handle reuses slot 1, the lowest free one.
    const int d = CreateIndexBufferHandle(1, 4, 8);  // takes the lowest free slot
    EXPECT_EQ(d & 0xFFFF, 1);
    // Type 2, an element size of 0 and null shader code are each refused with -1.
    EXPECT_EQ(CreateIndexBufferHandle(2, 4, 8), -1);  // no such type
    EXPECT_EQ(CreateIndexBufferHandle(0, 0, 8), -1);
    EXPECT_EQ(CreateShaderHandle(1, nullptr, 16), -1);
    // Deleting everything resets both the count and the high-water mark to 0.
    EXPECT_EQ(DeleteAllIndexBuffers(), 0);
    EXPECT_EQ(IndexBufferCount(), 0);
    EXPECT_EQ(IndexBufferHighWaterMark(), 0);
}

}  // namespace
