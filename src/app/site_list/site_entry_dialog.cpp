#include "app/site_list/site_entry_dialog.h"

#include "app/site_list/site_entry_hand_over.h"
#include "app/site_list/site_entry_window.h"
#include "ui_SiteEntryWindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>

namespace dvr {

namespace {

// Edits a password with its characters hidden, starting from the real value: editing from the
// shown "*" text would store the stars as the password.
class PasswordDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
      line->setEchoMode(QLineEdit::Password);
    return editor;
  }
};

} // namespace

SiteEntryDialog::SiteEntryDialog(SiteEntryHandOver &menu, CredentialStore &store,
                                 const QString &filePath, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::SiteEntryWindow>()), m_menu(menu),
      m_tableViewController(new SiteEntryController(store, filePath, this)) {
  ui->setupUi(this);
  m_tableViewController->onOpen();
  ui->m_tableView->setModel(m_tableViewController);
  ui->m_tableView->setItemDelegateForColumn(site::kPasswordColumn, new PasswordDelegate(this));
  ui->m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui->m_tableView->verticalHeader()->setDefaultSectionSize(22);
  connect(ui->m_selectButton, &QPushButton::clicked, this, &SiteEntryDialog::onSelectButtonPressed);
  followOwner();
  auto *poll = new QTimer(this); // child QObject: stops with the dialog
  connect(poll, &QTimer::timeout, this, &SiteEntryDialog::followOwner);
  poll->start(250);
}

void SiteEntryDialog::followOwner() {
  const bool connected = m_menu.ownerConnected();
  ui->m_selectButton->setEnabled(!connected);
  ui->m_selectButton->setToolTip(connected ? QString(kSelectWhileConnected) : QString());
}

SiteEntryDialog::~SiteEntryDialog() = default;

SiteEntryController::SaveResult SiteEntryDialog::onClose() {
  // An edit still open in the table belongs to the list that is saved.
  const QModelIndex current = ui->m_tableView->currentIndex();
  if (QWidget *editor = ui->m_tableView->indexWidget(current)) {
    QAbstractItemDelegate *delegate = ui->m_tableView->itemDelegateForIndex(current);
    emit delegate->commitData(editor);
    editor->removeEventFilter(delegate); // its focus-out as the window hides must not commit again
    emit delegate->closeEditor(editor);
  }
  return m_tableViewController->onClose();
}

int SiteEntryDialog::selectedRow() const {
  const QModelIndexList rows = ui->m_tableView->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void SiteEntryDialog::onSelectButtonPressed() {
  followOwner();
  if (!ui->m_selectButton->isEnabled())
    return; // the owner's fields would not take the row
  m_menu.SetEntryInfo(m_tableViewController->getEntryResult(selectedRow()));
  if (m_parentWindow)
    m_parentWindow->close(); // as if its close button had been pressed
}

} // namespace dvr
