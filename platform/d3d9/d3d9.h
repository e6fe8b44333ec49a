// Direct3D 9 of the platform interface: our own software device. It keeps textures and
// surfaces in system memory, stores every state the engine sets, rasterizes pre-transformed
// triangles with the fixed-function texture stages, alpha test and blending, and presents
// the back buffer into the host window. Off-screen plain surfaces also hold YUV video frames
// (YV12, YUY2, UYVY), which StretchRect converts onto RGB targets. Lighting, fog, depth,
// shaders, vertex buffers and volume textures are stored and reported, not rasterized. Only what
// the engine calls is declared here; the numbers are the platform's own.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/com.h"
#include "platform/win32/win32_types.h"

// ---- Numbers ----------------------------------------------------------------------------
inline constexpr UINT D3D_SDK_VERSION = 32;
// Ordinal of the first adapter. Every IDirect3D9 method that takes an adapter argument expects an
// ordinal below GetAdapterCount().
inline constexpr UINT D3DADAPTER_DEFAULT = 0;
using D3DCOLOR = DWORD;

// Packs four characters into a DWORD with the first character in the lowest byte, so
// 'D','X','T','1' gives 0x44 | 0x58<<8 | 0x54<<16 | 0x31<<24 = 0x31545844. Each char passes
// through BYTE first, so a char above 0x7F cannot sign-extend and set the higher bytes. Being
// constexpr lets the enum below use it in its initializers.
constexpr DWORD D3DMakeFourCc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// The underlying type is DWORD so a format fills the 32-bit fields of the platform's records.
// Numbered formats stay at or below 116, while the four-character codes are far larger, so the two
// groups cannot collide.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // 32 bits read as one DWORD: alpha in bits 24-31, red 16-23, green 8-15 and blue 0-7. This
    // matches D3DCOLOR, so 0xFFFF0000 is opaque red.
    D3DFMT_A8R8G8B8 = 21,
    // Same layout as A8R8G8B8, but the top byte carries no alpha.
    D3DFMT_X8R8G8B8 = 22,
    // 16 bits: red in bits 11-15, green in 5-10, blue in 0-4. Full red is 0xF800 and full green is
    // 0x07E0.
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    // 16 bits: one alpha bit at bit 15, then five bits each of red, green and blue.
    D3DFMT_A1R5G5B5 = 25,
    // 16 bits with four bits per channel, alpha highest.
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    // Depth and depth-stencil formats; the name gives the bit counts, so D24S8 has 24 bits of
    // depth and 8 of stencil.
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    // Index formats for DrawIndexedPrimitiveUP: 2 bytes per index for INDEX16, 4 for INDEX32.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    // Floating-point colour: four 16-bit floats (8 bytes) or four 32-bit floats (16 bytes) per
    // pixel.
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_A32B32G32R32F = 116,
    // Block-compressed: each 4x4 texel block takes 8 bytes in DXT1 and 16 bytes in DXT2 to DXT5. A
    // 64x64 DXT1 level is therefore 16*16 blocks * 8 = 2048 bytes.
    D3DFMT_DXT1 = D3DMakeFourCc('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = D3DMakeFourCc('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = D3DMakeFourCc('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = D3DMakeFourCc('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = D3DMakeFourCc('D', 'X', 'T', '5'),
    // YUV layouts of off-screen plain surfaces (video frames).
    D3DFMT_UYVY = D3DMakeFourCc('U', 'Y', 'V', 'Y'),
    // Packed 4:2:2: each pair of pixels shares one U and one V, at two bytes per pixel. YUY2
    // orders them Y0 U Y1 V, and UYVY above orders them U Y0 V Y1.
    D3DFMT_YUY2 = D3DMakeFourCc('Y', 'U', 'Y', '2'),
    // Planar 4:2:0: a full-size Y plane, then a V plane and a U plane, each at half width and half
    // height. At tight pitch a 640x480 frame takes 307200 + 2*76800 = 460800 bytes.
    D3DFMT_YV12 = D3DMakeFourCc('Y', 'V', '1', '2'),
};

enum D3DPOOL : DWORD {
    // Resources in this pool are the ones whose pixels LoseD3D9Devices poisons.
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

// Usage bits are ORed into one DWORD; for example D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC =
// 0x201.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
inline constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
inline constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x400;

enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// Device kinds; every adapter query and every CreateDevice call names one.
enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_NONMASKABLE = 1 };

enum D3DSWAPEFFECT : DWORD {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };

enum D3DSCANLINEORDERING : DWORD {
    D3DSCANLINEORDERING_UNKNOWN = 0,
    D3DSCANLINEORDERING_PROGRESSIVE = 1,
};

// PresentationInterval takes one of these. IMMEDIATE is a lone high bit, so it can sit beside ONE
// in the bitmask D3DCAPS9::PresentationIntervals.
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x1;
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
// A bit of D3DPRESENT_PARAMETERS::Flags.
inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;

// CreateDevice behaviour flags are ORed. Under the platform's rules exactly one of the three
// vertex-processing flags (0x20, 0x40, 0x80) is set; failMixedVertexProcessing targets creations
// that carry 0x80.
inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
inline constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Lock flags are ORed. READONLY promises no writes, and DISCARD gives up the previous contents of
// the locked region.
inline constexpr DWORD D3DLOCK_READONLY = 0x10;
inline constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr DWORD D3DLOCK_DISCARD = 0x2000;
inline constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// These pick which buffers Clear touches; D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER = 0x3 clears both
// colour and depth.
inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Results.
constexpr HRESULT D3DMakeError(DWORD code) {
    // ORs the code into fixed high bits, so D3DMakeError(2156) = 0x88760000 | 0x86C = 0x8876086C.
    // The set top bit marks every one of these results as a failure, while D3D_OK below is zero.
    return static_cast<HRESULT>(0x88760000u | code);
}
inline constexpr HRESULT D3D_OK = 0;
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = D3DMakeError(2072);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = D3DMakeError(2087);
inline constexpr HRESULT D3DERR_NOTFOUND = D3DMakeError(2150);
inline constexpr HRESULT D3DERR_MOREDATA = D3DMakeError(2151);
inline constexpr HRESULT D3DERR_DEVICELOST = D3DMakeError(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = D3DMakeError(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = D3DMakeError(2154);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = D3DMakeError(380);
inline constexpr HRESULT D3DERR_INVALIDCALL = D3DMakeError(2156);
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = D3DMakeError(540);

// Render states.
enum D3DRENDERSTATETYPE : DWORD {
    // The values are the platform's sparse state numbers. A state can index a table of
    // kD3DRenderStateCount entries, but the enumerators are not consecutive.
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    // With the alpha test on, a pixel is drawn only when its alpha passes the D3DRS_ALPHAFUNC
    // comparison against D3DRS_ALPHAREF. With GREATER and a reference of 128, alpha 200 is drawn
    // and alpha 100 is dropped.
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    // SRCBLEND and DESTBLEND take D3DBLEND values that weight the new colour and the existing one.
    // With SRCALPHA and INVSRCALPHA at source alpha 0.25, the result is 0.25 of the new colour
    // plus 0.75 of the old.
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_DEPTHBIAS = 195,
    // With this state on, alpha blends by SRCBLENDALPHA, DESTBLENDALPHA and BLENDOPALPHA, while
    // colour keeps SRCBLEND, DESTBLEND and BLENDOP.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
// One past D3DRS_BLENDOPALPHA (209), the largest state above, so a table indexed by state value
// has a slot for each declared state.
inline constexpr DWORD kD3DRenderStateCount = 210;

enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
// The named winding is the one whose triangles are dropped; NONE keeps both windings.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// Comparisons used by ALPHAFUNC and ZFUNC. NEVER fails every test and ALWAYS passes every test.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    // BOTHSRCALPHA and BOTHINVSRCALPHA, set as the source factor, fix both factors at once: source
    // alpha for the new colour and its inverse for the old one, or the reverse.
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    // Takes the D3DRS_BLENDFACTOR colour, or one minus it, as the weight.
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};
// How the two weighted terms combine. SUBTRACT takes new minus old, REVSUBTRACT takes old minus
// new, and MIN and MAX compare the colours per channel.
enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
// For a material colour, COLOR1 substitutes the vertex's diffuse colour and COLOR2 its specular
// colour in place of the D3DMATERIAL9 value.
enum D3DMATERIALCOLORSOURCE : DWORD {
    D3DMCS_MATERIAL = 0,
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
};

// Texture stage states and their operations and arguments.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
    // Sparse platform numbers. kD3DTextureStageStateCount (33) is one past D3DTSS_CONSTANT (32).
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // Chooses which of the vertex's texture coordinate sets the stage samples with.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    // Takes D3DTA_CURRENT or D3DTA_TEMP as the register that receives the stage's result.
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};
inline constexpr DWORD kD3DTextureStageStateCount = 33;
// Eight stages. The transform slots D3DTS_TEXTURE0 to D3DTS_TEXTURE7 give one texture matrix per
// stage.
inline constexpr DWORD kD3DTextureStageCount = 8;

enum D3DTEXTUREOP : DWORD {
    // A colour operation of DISABLE ends the stage chain, so no later stage runs.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    // MODULATE multiplies the two arguments per channel. MODULATE2X doubles the product and
    // MODULATE4X quadruples it, so 0.5 times 0.75 gives 0.375, 0.75 and 1.0 (1.5 clamped).
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // ADDSIGNED adds the arguments and subtracts 0.5, so 0.6 and 0.7 give 0.8. ADDSIGNED2X doubles
    // that result, and 1.6 clamps to 1.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    // a + b - a*b; two values of 0.5 give 0.75.
    D3DTOP_ADDSMOOTH = 11,
    // These give arg1*alpha + arg2*(1 - alpha), taking alpha from the diffuse colour, the texture,
    // the texture factor or the current value. The PM form takes arg1 + arg2*(1 - texture alpha).
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
};
// The low four bits select the source (use D3DTA_SELECTMASK), and COMPLEMENT (one minus the value)
// and ALPHAREPLICATE are ORed on top. D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE = 0x22 masks to 2, so
// it reads the texture and copies its alpha into every channel.
inline constexpr DWORD D3DTA_SELECTMASK = 0x0000000F;
inline constexpr DWORD D3DTA_DIFFUSE = 0x0;
inline constexpr DWORD D3DTA_CURRENT = 0x1;
inline constexpr DWORD D3DTA_TEXTURE = 0x2;
inline constexpr DWORD D3DTA_TFACTOR = 0x3;
inline constexpr DWORD D3DTA_SPECULAR = 0x4;
// A temporary register that stages can share; D3DPMISCCAPS_TSSARGTEMP reports it.
inline constexpr DWORD D3DTA_TEMP = 0x5;
inline constexpr DWORD D3DTA_CONSTANT = 0x6;
inline constexpr DWORD D3DTA_COMPLEMENT = 0x10;
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

// The low bits count how many texture coordinates go through the texture matrix. PROJECTED (256)
// is ORed on to divide by the last of them, so COUNT3 | PROJECTED = 259 divides by the third
// coordinate.
enum D3DTEXTURETRANSFORMFLAGS : DWORD {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    D3DTTFF_PROJECTED = 256,
};

// Sampler states.
enum D3DSAMPLERSTATETYPE : DWORD {
    // Per-sampler states. kD3DSamplerStateCount (14) is larger than the largest one declared here
    // (10).
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
};
inline constexpr DWORD kD3DSamplerStateCount = 14;
inline constexpr DWORD kD3DSamplerCount = 16;
// Modes for coordinates outside 0..1. At u = 1.25, WRAP reads 0.25, MIRROR reads 0.75, CLAMP reads
// 1.0 and BORDER reads D3DSAMP_BORDERCOLOR.
enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};
// POINT takes the nearest texel and LINEAR weights the nearest four. NONE as the mip filter turns
// mipmapping off.
enum D3DTEXTUREFILTERTYPE : DWORD {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// Stage n's texture matrix is D3DTS_TEXTURE0 + n, so stage 3 uses slot 19. WORLD sits apart at
// 256.
enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};

// Vertices read for a count n: n for points, 2n for a line list, n + 1 for a line strip, 3n for a
// triangle list, and n + 2 for a strip or a fan.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Flexible vertex formats.
inline constexpr DWORD D3DFVF_XYZ = 0x002;
// Pre-transformed positions: x and y in pixels, then z and the reciprocal of w, four floats in
// all.
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
// The position kind is fvf & D3DFVF_POSITION_MASK compared with one value. For example, fvf 0x144
// (XYZRHW | DIFFUSE | TEX1) masks to 0x004.
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
// Fields follow in bit order: position, normal, point size, diffuse, specular, then the texture
// sets. Diffuse and specular are one D3DCOLOR each.
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_PSIZE = 0x020;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
// Texture set count = (fvf & 0xF00) >> 8, so 0x144 has one set and D3DFVF_TEX2 has two.
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX0 = 0x000;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;

enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// A BYTE so that it fits D3DVERTEXELEMENT9::Type. FLOAT1 to FLOAT4 take 4 to 16 bytes, D3DCOLOR
// takes 4, and UNUSED marks the closing element.
enum D3DDECLTYPE : BYTE {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : BYTE { D3DDECLMETHOD_DEFAULT = 0 };
enum D3DDECLUSAGE : BYTE {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
};

// Capability bits the engine reads.
inline constexpr DWORD D3DPMISCCAPS_TSSARGTEMP = 0x400;
// Bits of D3DCAPS9::PrimitiveMiscCaps. BLENDOP reports D3DRS_BLENDOP operations beyond ADD, and
// TSSARGTEMP reports D3DTA_TEMP.
inline constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x800;
// Bits of D3DCAPS9::TextureCaps. POW2 restricts texture sizes to powers of two; with
// NONPOW2CONDITIONAL also set, other sizes are allowed under conditions. SQUAREONLY requires width
// to equal height.
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
inline constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
// Major in bits 8-15 and minor in bits 0-7, above 0xFFFE for vertex versions or 0xFFFF for pixel
// versions. D3DVS_VERSION(2,0) = 0xFFFE0200 and D3DPS_VERSION(1,4) = 0xFFFF0104; the low 16 bits
// match the major*256+minor form of D3D9StandInSettings.
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) {
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}

// ---- Records ----------------------------------------------------------------------------
struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// Size holds sizeof(D3DDISPLAYMODEEX) so the record's length is known.
struct D3DDISPLAYMODEEX {
    UINT Size;
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
    D3DSCANLINEORDERING ScanLineOrdering;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    // Nonzero for a window; FullScreen_RefreshRateInHz matters only when this is zero.
    BOOL Windowed;
    // When nonzero, the device creates a depth buffer in AutoDepthStencilFormat itself.
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DADAPTER_IDENTIFIER9 {
    // Fixed-size arrays of null-terminated text.
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    LONGLONG DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

// The capability fields this system reads; the rest of the platform's record is left out.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    // Holds D3DPRESENT_INTERVAL_* bits.
    DWORD PresentationIntervals;
    DWORD DevCaps;
    // Holds D3DPMISCCAPS_* bits.
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    // Holds D3DPTEXTURECAPS_* bits.
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxAnisotropy;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD MaxActiveLights;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    // In D3DVS_VERSION form, so a reader compares it against a value such as D3DVS_VERSION(2,0).
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    DWORD NumSimultaneousRTs;
};

struct D3DLOCKED_RECT {
    // Bytes per row, at least width times the bytes per pixel. Pixel (x, y) starts at pBits +
    // y*Pitch + x*bytes, so in A8R8G8B8 with a pitch of 1024, pixel (3, 2) starts 2060 bytes in.
    INT Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DBOX {
    // As in RECT, Right, Bottom and Back are one past the last texel.
    UINT Left, Top, Right, Bottom, Front, Back;
};
struct D3DLOCKED_BOX {
    // RowPitch counts bytes per row and SlicePitch bytes per depth slice; the texel (x, y, z)
    // starts at z*SlicePitch + y*RowPitch.
    INT RowPitch;
    INT SlicePitch;
    void* pBits;
};
struct D3DVOLUME_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Width;
    UINT Height;
    UINT Depth;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // Size is the buffer length in bytes.
    UINT Size;
    DWORD FVF;
};
struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

struct D3DRECT {
    // Corners in pixels of a rectangle that Clear fills.
    LONG x1, y1, x2, y2;
};

// X, Y, Width and Height are in pixels; MinZ and MaxZ give the depth range that z maps onto.
struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

struct D3DMATRIX {
    // Indexed as m[row][column].
    float m[4][4];
};

struct D3DVECTOR {
    float x, y, z;
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};

struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};
// Four 16-byte colours plus one float come to 4*16 + 4 = 68 bytes, so this fails if padding ever
// enters the record.
static_assert(sizeof(D3DMATERIAL9) == 68);

struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    // Attenuation at distance d is 1 / (Attenuation0 + Attenuation1*d + Attenuation2*d*d); Theta
    // and Phi are the inner and outer spot cone angles.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

// Eight bytes: two WORDs and four BYTEs. A declaration is an array of these closed by D3DDECL_END,
// whose Stream is 0xFF.
struct D3DVERTEXELEMENT9 {
    WORD Stream;
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    BYTE UsageIndex;
};
// The element that ends a declaration.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// Forward declarations only; these types appear here just behind pointers.
struct RGNDATA;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;

// ---- Interfaces -------------------------------------------------------------------------
struct IDirect3DDevice9;
struct IDirect3DSurface9;

// Adding, removing or reordering virtual methods changes the interface's layout, so every caller
// must be rebuilt with the same header.
struct IDirect3D9 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                         D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Counts modes for one format; EnumAdapterModes then takes a mode index below that count.
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                     D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type,
                                               D3DFORMAT surfaceFormat, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE samples,
                                               DWORD* qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
    // Fills *device on success; behaviourFlags carries D3DCREATE_* bits.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                 DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device) = 0;

protected:
    // A protected, non-virtual destructor makes delete on an interface pointer fail to compile, so
    // an object ends through the reference counting of IUnknown.
    ~IDirect3D9() = default;
};

struct IDirect3DDevice9Ex;
struct IDirect3D9Ex : IDirect3D9 {
    virtual HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                   DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                                   D3DDISPLAYMODEEX* fullScreenMode,
                                   IDirect3DDevice9Ex** device) = 0;

protected:
    ~IDirect3D9Ex() = default;
};

struct IDirect3DResource9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Each LockRect is paired with an UnlockRect before the surface is locked again.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // Locks one mip level, which UnlockRect(level) releases.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;

protected:
    ~IDirect3DVolumeTexture9() = default;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // offset and size are in bytes within the buffer.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

struct IDirect3DSwapChain9 : IUnknown {
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion, DWORD flags) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** backBuffer) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;

protected:
    ~IDirect3DSwapChain9() = default;
};

struct IDirect3DVertexDeclaration9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DVertexDeclaration9() = default;
};
struct IDirect3DVertexShader9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DVertexShader9() = default;
};
struct IDirect3DPixelShader9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3DPixelShader9() = default;
};

struct IDirect3DDevice9 : IUnknown {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** direct3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) = 0;
    // The call that clears D3DERR_DEVICENOTRESET after LoseD3D9Devices.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** backBuffer) = 0;
    virtual HRESULT SetDialogBoxMode(BOOL enable) = 0;
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                  HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                        DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DVolumeTexture9** texture,
                                        HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,
                                       IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE samples, DWORD quality,
                                              BOOL discard, IDirect3DSurface9** surface,
                                              HANDLE* sharedHandle) = 0;
    virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                  IDirect3DSurface9* destination, const POINT* destPoint) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source,
                                  IDirect3DBaseTexture9* destination) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                        IDirect3DSurface9* destination) = 0;
    // Copies sourceRect onto destRect and scales it when their sizes differ; filter chooses point
    // or linear sampling.
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                IDirect3DSurface9* destination, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DSurface9** surface,
                                                HANDLE* sharedHandle) = 0;
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    // BeginScene and EndScene bracket the draws of a frame.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears count rectangles, or the whole viewport when count is 0 and rects is null; flags pick
    // the buffers.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;
    // primitiveCount counts primitives, not vertices. The trace line "DrawPrimitiveUP 4 2" is a
    // triangle list (4) of two triangles, so it reads 6 vertices that lie stride bytes apart.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                    const void* vertices, UINT stride) = 0;
    // indexFormat sets the index width: 2 bytes for D3DFMT_INDEX16 and 4 for D3DFMT_INDEX32. Each
    // index names one of the vertexCount vertices starting at minVertexIndex.
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                           UINT vertexCount, UINT primitiveCount,
                                           const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) = 0;
    // Reads elements up to and including D3DDECL_END.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    // first and count are in four-float registers, so a count of 2 reads 8 floats.
    virtual HRESULT SetVertexShaderConstantF(UINT first, const float* data, UINT count) = 0;
    virtual HRESULT GetVertexShaderConstantF(UINT first, float* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantB(UINT first, const BOOL* data, UINT count) = 0;
    virtual HRESULT GetVertexShaderConstantB(UINT first, BOOL* data, UINT count) = 0;
    // Vertices of this stream start offset bytes into the buffer and lie stride bytes apart.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT first, const float* data, UINT count) = 0;
    virtual HRESULT GetPixelShaderConstantF(UINT first, float* data, UINT count) = 0;

protected:
    ~IDirect3DDevice9() = default;
};

struct IDirect3DDevice9Ex : IDirect3DDevice9 {
    virtual HRESULT SetMaximumFrameLatency(UINT maxLatency) = 0;
    virtual HRESULT GetMaximumFrameLatency(UINT* maxLatency) = 0;
    virtual HRESULT ResetEx(D3DPRESENT_PARAMETERS* parameters,
                            D3DDISPLAYMODEEX* fullScreenMode) = 0;

protected:
    ~IDirect3DDevice9Ex() = default;
};

// The interface identifier of IDirect3D9, as a compile-time GUID constant for QueryInterface.
inline constexpr IID IID_IDirect3D9 = {
    0x81BDCBCA, 0x64D4, 0x426D, {0xAE, 0x8D, 0xAD, 0x01, 0x47, 0xF4, 0x27, 0x5C}};
inline constexpr IID IID_IDirect3D9Ex = {
    0x02177241, 0x69FC, 0x400C, {0x8F, 0xF1, 0x93, 0xA4, 0x4D, 0xF6, 0x86, 0x1D}};
inline constexpr IID IID_IDirect3DDevice9 = {
    0xD0223B96, 0xBF7A, 0x43FD, {0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB}};
inline constexpr IID IID_IDirect3DDevice9Ex = {
    0xB18B10CE, 0x2649, 0x405A, {0x87, 0x0F, 0x95, 0xF7, 0x77, 0xD4, 0x31, 0x3A}};

// The entry points of d3d9.dll. Direct3DCreate9Ex fails with D3DERR_NOTAVAILABLE when a test
// switches the creation off.
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion);
// Direct3DCreate9 signals failure only by returning null; this call reports through its HRESULT
// and returns the object through direct3d.
HRESULT WINAPI Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3d);

// ---- Test controls ----------------------------------------------------------------------
// What the adapter answers. Tests change it through D3D9StandInSettings () and put it back
// with ResetD3D9StandIn (); every device made afterwards reads it.
struct D3D9StandInSettings {
    bool failDirect3DCreate = false;         // both entry points return no object
    bool failCreateDevice = false;           // every device creation fails
    bool failMixedVertexProcessing = false;  // creations with mixed processing fail
    bool failResourceCreation = false;       // every Create* of a device resource fails
    // The default, an empty list, refuses no format.
    std::vector<D3DFORMAT> refusedFormats;   // CheckDeviceFormat refuses these
    bool refuseDepthFormats = false;         // CheckDepthStencilMatch refuses every format
    // On by default.
    bool list16BitModes = true;              // GetAdapterModeCount lists modes in D3DFMT_R5G6B5
    // Capabilities (defaults: blend operation and temporary register on, no power-of-two
    // limit, 4096 texels, shader versions 0).
    bool capsBlendOp = true;
    bool capsTssArgTemp = true;
    bool capsPow2 = false;
    bool capsNonPow2Conditional = false;
    // The default limit is 4096 texels each way.
    DWORD maxTextureWidth = 4096;
    DWORD maxTextureHeight = 4096;
    // The same form as the low 16 bits of D3DVS_VERSION, so 0x0200 is version 2.0.
    DWORD vertexShaderVersion = 0;  // major * 256 + minor; 0x0200 turns shaders on
    DWORD pixelShaderVersion = 0;
    // Every draw takes the per-pixel pipeline, never a span kernel (tests compare the two).
    bool perPixelOnly = false;
    // The call trace: when on, device calls are appended to D3D9CallTrace ().
    bool trace = false;
};
// Returns a reference, so tests assign fields of the shared settings directly.
D3D9StandInSettings& D3D9StandIn();
// Puts the settings back to their defaults and empties the trace.
void ResetD3D9StandIn();
// The device calls since the trace was last cleared, one text per call, for example
// "SetRenderState 27 1" or "DrawPrimitiveUP 4 2".
const std::vector<std::string>& D3D9CallTrace();
// Lets a test check only the calls made after a given point.
void ClearD3D9CallTrace();
// Stand-in objects (Direct3D objects, devices, swap chains, resources) still alive.
int D3D9LiveObjectCount();
// Every live device becomes lost: TestCooperativeLevel answers D3DERR_DEVICELOST once, then
// D3DERR_DEVICENOTRESET until Reset; presents fail; default-pool pixels are poisoned.
void LoseD3D9Devices();
// The pattern poisoned pixels hold (every byte).
inline constexpr BYTE kD3D9PoisonByte = 0xCD;
