#pragma once

#include <QStringList>

class QAction;
class QToolBar;

namespace dvr {

class MainMenu;

// The live window's toolbar: its items sit at the right end after a flexible space. "Live" opens
// another live window. "Playback" is allowed but left out of the default set until the playback
// window exists: an item that opened nothing would only mislead.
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
