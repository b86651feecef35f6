#pragma once

#include <QGuiApplication>

#include <memory>

namespace dvr {

// The labels are drawn with QPainter text, and Qt's fonts exist only inside a QGuiApplication.
// A program without windows (dvr-cli, the tests) creates one on its main thread before it starts
// a session, with this: the "offscreen" platform is chosen unless QT_QPA_PLATFORM already names
// one, so no display is needed. argc and argv must outlive the application. Without any
// QGuiApplication the pictures still reach the tiles, unlabelled.
std::unique_ptr<QGuiApplication> makeHeadlessGuiApplication(int &argc, char **argv);

} // namespace dvr
