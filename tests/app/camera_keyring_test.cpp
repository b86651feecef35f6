// Cameras' passwords in a real Secret Service (gnome-keyring-daemon in a D-Bus session of the
// test's own, as the site list's keyring test runs it): the catalog keeps them there and never in
// the cameras file, and dvr-cli wall finds a camera's password there when none is given to it.

#include "app/app_test_env.h"
#include "app/site_list/credential_store.h"
#include "app/wall/camera_catalog.h"
#include "camera/rtsp_test_server.h"
#include "support/cli_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>

namespace dvr {
namespace {

TEST(CameraKeyring, InOwnSecretService) {
  if (test::inKeyringSession())
    GTEST_SKIP() << "this is the inner run";
  test::TempFolder home;
  ASSERT_FALSE(home.path().empty());
  EXPECT_EQ(test::runInKeyringSession("CamerasOnSecretService.*", home.path()), 0);
}

TEST(CamerasOnSecretService, DvrCliWallTakesTheCamerasPasswordFromTheKeyring) {
  if (!test::inKeyringSession())
    GTEST_SKIP() << "runs inside the D-Bus session started by CameraKeyring";
  test::RtspTestServer server;
  ASSERT_TRUE(server.start(
      {"--mount", "/door=solid:96x64@10@20c060:h264", "--auth", "viewer:kept-secret"}));
  test::TempFolder folder;
  const std::string dir = folder.path();
  camera::CameraStore list(QString::fromStdString(dir + "/cameras.json"));
  KeychainCredentialStore keyring;
  CameraCatalog catalog(list, keyring);
  TypedCamera typed;
  typed.name = "Door";
  typed.url = QString::fromStdString(
      "rtsp://viewer:kept-secret@127.0.0.1:" + std::to_string(server.port()) + "/door");
  QString id;
  ASSERT_TRUE(catalog.add(typed, &id).ok());
  QFile file(list.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("kept-secret"));
  EXPECT_EQ(catalog.config(id)->password, "kept-secret");

  std::ofstream(dir + "/walls.json")
      << R"({"version": 1, "walls": [{"name": "Door", "form": "1x1", "screen": 0,
            "fullScreen": false, "cells": [{"cell": 0, "camera": ")"
      << id.toStdString() << R"("}]}]})";
  const test::CliRun r = test::runShell("env -u DVR_PASSWORD dvr-cli wall Door --walls " + dir +
                                        "/walls.json --cameras " + dir +
                                        "/cameras.json --seconds 60 --pictures 3 --json");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const QJsonObject cell =
      QJsonDocument::fromJson(QByteArray::fromStdString(r.out))["cells"].toArray()[0].toObject();
  EXPECT_EQ(cell["state"].toString().toStdString(), "streaming") << r.out << r.err;
  EXPECT_GE(cell["pictures"].toInt(), 3) << r.out;
}

} // namespace
} // namespace dvr
