#pragma once

#include <QStringList>

class QAction;
class QToolBar;

namespace dvr {

class MainMenu;

// The toolbar of the live and playback windows: its items sit at the right end after a flexible
// space. "Playback" opens another playback window, "Live" another live window.
class ToolbarDelegate {
public:
  static inline const QString kLive = "live";
  static inline const QString kPlayback = "playback";
  static inline const QString kFlexibleSpace = "flexible-space";
  static inline const QString kSpace = "space";
  static inline const QString kSeparator = "separator";

  static QStringList toolbarAllowedItemIdentifiers();
  static QStringList toolbarDefaultItemIdentifiers();

  // The item for an identifier, added to `toolbar`; nullptr for an identifier with no item.
  static QAction *itemForItemIdentifier(const QString &identifier, QToolBar &toolbar,
                                        MainMenu &menu);
  // Fills `toolbar` with the default set.
  static void install(QToolBar &toolbar, MainMenu &menu);
};

} // namespace dvr
