#pragma once

namespace tovik {

// How a folder's row shows the selection: kept whole, kept in part, or online only.
enum class CheckState { checked, mixed, unchecked };

} // namespace tovik
