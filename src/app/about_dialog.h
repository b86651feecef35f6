#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace dvr {

// Help > About: the program's version and the libraries it runs with, each with its licence.
// The figures are those of the libraries loaded now.
QString aboutText();

// Opens the About box (not modal, so the video keeps running behind it); it deletes itself when
// closed. Returns it for the caller that wants to close it.
QMessageBox *showAbout(QWidget *parent);

} // namespace dvr
