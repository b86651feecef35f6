/*
 * Fills a fixed HTML template with version and licence strings and shows it in a message box that
 * owns itself, so the caller need not keep the pointer.
 */
#include "app/about_dialog.h"

#include "media/build_info.h"

#include <QMessageBox>

namespace dvr {

QString aboutText() {
  // The box shows rich text: escaping makes a '<' or '&' in a value appear as itself, not as
  // markup.
  const auto s = [](const std::string &text) {
    return QString::fromStdString(text).toHtmlEscaped();
  };
  // One arg() call with all six values fills the places in a single pass, so a "%2" inside a value
  // is not replaced in turn.
  return QString("<h3>DVR Client %1</h3>"
                 "<p>Live video, camera control and playback for networked digital video "
                 "recorders of up to 16 channels.</p>"
                 "<p><b>Qt %2</b> is used under the GNU Lesser General Public License "
                 "version 3 (LGPL-3.0); see Help &gt; About Qt.</p>"
                 "<p><b>FFmpeg</b> (libavcodec %3, libavutil %4, libswscale %5) is used under "
                 "the licence of its build: %6.</p>"
                 "<p>The licence texts are in /usr/share/common-licenses.</p>")
      .arg(s(programVersion()), s(qVersion()), s(libavcodecVersion()), s(libavutilVersion()),
           s(libswscaleVersion()), s(ffmpegLicence()));
}

QMessageBox *showAbout(QWidget *parent) {
  auto *box = new QMessageBox(parent); // deletes itself when closed
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName("aboutDialog");
  box->setWindowTitle("About DVR Client");
  box->setTextFormat(Qt::RichText);
  box->setText(aboutText());
  box->setIcon(QMessageBox::Information);
  box->setStandardButtons(QMessageBox::Ok);
  box->setWindowModality(Qt::NonModal);
  // Returns at once, with the box still open.
  box->show();
  return box;
}

} // namespace dvr
