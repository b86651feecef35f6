/*
 * Gathers the shortcuts of the window kinds and of one window's menus into titled sections and
 * lays them out as a read-only table of two columns. The window kinds' keys come from their
 * binding tables, the menu keys from the actions themselves, so a shortcut set on a menu entry
 * appears with no change here. The table is filled once, when the dialog opens.
 */
#include "app/keyboard_help.h"

#include "playback/playback_keys.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dvr {
namespace {

KeyHelpSection section(const QString &title, const std::vector<KeyBinding> &bindings) {
  KeyHelpSection s{title, {}};
  for (const KeyBinding &b : bindings)
    s.keys.emplace_back(QString::fromUtf8(b.keys), QString::fromUtf8(b.action));
  return s;
}

} // namespace

std::vector<KeyHelpSection> keyboardHelpSections(const QMainWindow &window) {
  std::vector<KeyHelpSection> sections;
  sections.push_back(section("Live window", liveKeyBindings()));
  sections.push_back(section("Playback window", playbackKeyBindings()));
  KeyHelpSection menus{"Menus", {}};
  for (QAction *top : window.menuBar()->actions()) {
    // A plain action on the menu bar has no entries to walk.
    if (top->menu() == nullptr)
      continue;
    for (QAction *a : top->menu()->actions()) {
      if (!a->shortcut().isEmpty()) {
        // text() returns a copy, so dropping the mnemonic marks ("&Open" lists as "Open") leaves
        // the menu entry as it is.
        menus.keys.emplace_back(a->shortcut().toString(QKeySequence::NativeText),
                                a->text().remove('&'));
      }
    }
  }
  sections.push_back(menus);
  return sections;
}

QDialog *showKeyboardHelp(QMainWindow &window) {
  auto *dialog = new QDialog(&window); // deletes itself when closed
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName("keyboardHelp");
  dialog->setWindowTitle("Keyboard Shortcuts");
  auto *table = new QTableWidget(dialog); // owned by the dialog
  table->setObjectName("keyTable");
  table->setColumnCount(2);
  table->setHorizontalHeaderLabels({"Key", "Action"});
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->horizontalHeader()->setStretchLastSection(true);
  for (const KeyHelpSection &s : keyboardHelpSections(window)) {
    // The row count before the insert is the new row's index: in an empty table the heading gets
    // row 0 and its first key row 1.
    const int title = table->rowCount();
    table->insertRow(title);
    auto *heading = new QTableWidgetItem(s.title); // owned by the table
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    table->setItem(title, 0, heading);
    table->setSpan(title, 0, 1, 2);
    for (const auto &[key, action] : s.keys) {
      const int row = table->rowCount();
      table->insertRow(row);
      table->setItem(row, 0, new QTableWidgetItem(key));
      table->setItem(row, 1, new QTableWidgetItem(action));
    }
  }
  // After the rows are in, as the width is measured from the items; the Action column stretches
  // over the rest.
  table->resizeColumnToContents(0);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  // Close has the reject role, so its click arrives as rejected; close() then sets off the
  // deletion.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  auto *layout = new QVBoxLayout(dialog);
  layout->addWidget(table);
  layout->addWidget(buttons);
  dialog->resize(520, 560);
  dialog->show();
  return dialog;
}

} // namespace dvr
