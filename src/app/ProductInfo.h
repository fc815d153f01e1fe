#pragma once
// The product information shown in the about box and used by the Help menu's
// link commands. This is the one place where it is configured.
#ifndef TESSALINE_VERSION
#define TESSALINE_VERSION "0.0.0"
#endif

namespace tl {

inline constexpr const char* kProductName = "Tessaline";
inline constexpr const char* kProductVersion = TESSALINE_VERSION;
inline constexpr const char* kProductCopyright = "Copyright (C) 2024-2026 The Tessaline developers";
inline constexpr const char* kOnlineResourcesAddress = "https://tessaline.example.org/";
inline constexpr const char* kTechnicalSupportAddress = "support@tessaline.example.org";

} // namespace tl
