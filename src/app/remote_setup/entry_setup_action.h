#pragma once

namespace dvr {

class VideoDialog;
class RemoteSetupHandOver;
class SiteEntryHandOver;

// What a dialog's site-list / remote-setup button does (entryButtonPressed:). In site-list mode
// the dialog becomes the list's owner and the list opens. In remote-setup mode only the ID
// "admin" (any letter case) passes; anyone else gets the "Remote Setup - Unauthorized ID" alert.
// Otherwise the recorder's setup page opens from the login reply of channel 0: its device type
// picks the page, its web port and the address the dialog connected with form the address, the
// address field names the window.
void entryButtonPressed(VideoDialog &dialog, bool remoteSetupMode, SiteEntryHandOver &sites,
                        RemoteSetupHandOver &setup);

} // namespace dvr
