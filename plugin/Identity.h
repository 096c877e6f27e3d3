/*
 * Holds the compile-time values the framework and hosts use to tell the plug-in apart, built from
 * strings and four-character codes; MakeConfig gathers the generic ones into the framework's
 * record, while the AAX and VST3 values stand on their own.
 */
#pragma once
// BrelvoZilk's identity: names, version, codes and the format identities hosts file it under.

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/PluginConfig.h"

namespace brelvo {

inline constexpr std::string_view kPluginName = "BrelvoZilk";
inline constexpr std::string_view kProductName = "BrelvoZilk";
inline constexpr std::string_view kMakerName = "Brelvo";
inline constexpr std::string_view kVersionString = "1.0.3";
// Packs the version as major in the high 16 bits, minor in bits 8 to 15 and patch in the low 8,
// matching kVersionString.
inline constexpr int kVersion = 1 * 65536 + 0 * 256 + 3; // 65539
inline constexpr std::uint32_t kPluginCode = PackFourCC("2fnl");
inline constexpr std::uint32_t kMakerCode = PackFourCC("Brvo");
inline constexpr std::string_view kChannelIO = "1-1 2-2";

inline constexpr int kEditorWidth = 800;
inline constexpr int kEditorHeight = 600;

// AAX
inline constexpr std::string_view kAaxEffectId = "com.Brelvo.aax.BrelvoZilk";
inline constexpr int kAaxCategory = 2;
inline constexpr std::uint32_t kAaxTypeNativeMono = PackFourCC("IEF1");
inline constexpr std::uint32_t kAaxTypeNativeStereo = PackFourCC("IEF2");
inline constexpr std::uint32_t kAaxTypeAudioSuiteMono = PackFourCC("IEA1");
inline constexpr std::uint32_t kAaxTypeAudioSuiteStereo = PackFourCC("IEA2");
inline constexpr std::uint32_t kAaxChunkId = kPluginCode;

// VST3
inline constexpr std::array<std::uint32_t, 4> kVst3ClassId = {0xF2AEE70Du, 0x00DE4F4Eu, kMakerCode, kPluginCode};
inline constexpr std::string_view kVst3Category = "Audio Module Class";
inline constexpr std::string_view kVst3SubCategory = "Fx|Dynamics";
inline constexpr std::string_view kVst3SdkVersion = "VST 3.7.7";
inline constexpr std::string_view kMacBundleId = "com.Brelvo.vst3.BrelvoZilk";

// The configuration record the instance hands its framework base.
PluginConfig MakeConfig();

} // namespace brelvo
