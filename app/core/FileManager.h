#pragma once

#include "platform/url/URL.h"

#include <QFuture>

namespace pandrel {

// Opens the folder in the user's file manager through org.freedesktop.FileManager1.ShowFolders on
// the session bus (Nautilus, Dolphin, Nemo, Caja and Thunar answer it), falling back to opening the
// folder's URL with the desktop's default handler (platform::Workspace) when no file manager takes
// the call. Call it on the main thread; the future finishes once one of them has been asked.
QFuture<void> revealInFinder(const platform::URL& url);

} // namespace pandrel
