/*
 * Builds toolbar items from string identifiers. install walks the default list and has
 * itemForItemIdentifier add each entry, so the order of that list is the order in the toolbar.
 * Triggering a button calls MainMenu, which opens the window.
 */
#include "app/toolbar_delegate.h"

#include "app/main_menu.h"

#include <QIcon>
#include <QSizePolicy>
#include <QStyle>
#include <QToolBar>
#include <QWidget>

namespace dvr {

// Each identifier here has a branch in itemForItemIdentifier; one added without a branch would
// yield nullptr.
QStringList ToolbarDelegate::toolbarAllowedItemIdentifiers() {
  return {kPlayback, kLive, kFlexibleSpace, kSpace, kSeparator};
}

QStringList ToolbarDelegate::toolbarDefaultItemIdentifiers() {
  return {kFlexibleSpace, kPlayback, kLive};
}

QAction *ToolbarDelegate::itemForItemIdentifier(const QString &identifier, QToolBar &toolbar,
                                                MainMenu &menu) {
  if (identifier == kFlexibleSpace || identifier == kSpace) {
    auto *gap = new QWidget(&toolbar); // owned by the toolbar
    if (identifier == kFlexibleSpace)
      gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
      gap->setFixedWidth(16);
    // The toolbar shows the widget through the action returned here, so a gap is hidden through
    // this action and not through the widget.
    return toolbar.addWidget(gap);
  }
  if (identifier == kSeparator)
    return toolbar.addSeparator();
  if (identifier == kLive) {
    // The theme's icon is used where the desktop has one, otherwise the style's standard icon.
    QAction *live = toolbar.addAction(
        QIcon::fromTheme("system-users",
                         toolbar.style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
        "Live");
    live->setObjectName(kLive);
    live->setToolTip("Open another live window");
    // The menu is the connection's context object: when it is destroyed the connection goes too,
    // so the captured reference is not used afterwards.
    QObject::connect(live, &QAction::triggered, &menu, [&menu] { menu.newWindow(); });
    return live;
  }
  if (identifier == kPlayback) {
    QAction *playback = toolbar.addAction(
        QIcon::fromTheme("system-search",
                         toolbar.style()->standardIcon(QStyle::SP_FileDialogContentsView)),
        "Playback");
    playback->setObjectName(kPlayback);
    playback->setToolTip("Open a playback window");
    QObject::connect(playback, &QAction::triggered, &menu, [&menu] { menu.search(); });
    return playback;
  }
  return nullptr;
}

void ToolbarDelegate::install(QToolBar &toolbar, MainMenu &menu) {
  toolbar.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (const QString &id : toolbarDefaultItemIdentifiers())
    itemForItemIdentifier(id, toolbar, menu);
}

} // namespace dvr
