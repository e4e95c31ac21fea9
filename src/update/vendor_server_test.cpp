/*
 * Pins the exact argument vector each builder returns, so a flag that is dropped, added or moved
 * fails the test. Only the vectors are compared: curl is not started, and the target paths need
 * not exist.
 */
#include "update/vendor_server.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(VendorServer, BuildsTheFixedCurlCommandLines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(VersionDescriptionTransfer("https://v.example", "/t/d.json"),
            (Lines{"curl", "-sL", "-m", "3", "-o", "/t/d.json",
                   "https://v.example/downloads/Quorvel_SketchUp_Tidewell_latest.json"}));
  EXPECT_EQ(ExtensionPackageTransfer("https://v.example", "/t/p.rbz"),
            (Lines{"curl", "--proto-redir", "=https", "-sL", "-m", "60", "-o", "/t/p.rbz",
                   "https://v.example/downloads/Quorvel_Manager_latest.rbz"}));
  EXPECT_EQ(ArchiveIconTransfer("https://v.example", "/i/qvlbackup.ico"),
            (Lines{"curl", "--fail", "-sL", "-o", "/i/qvlbackup.ico",
                   "https://v.example/downloads/qvlbackup.ico"}));
  // The address is already complete here, so it must come out unchanged, with no fixed server path
  // appended.
  EXPECT_EQ(NewExecutableTransfer("https://v.example/new", "/t/n"),
            (Lines{"curl", "--proto", "=https", "--fail", "-sL", "-o", "/t/n",
                   "https://v.example/new"}));
}

}  // namespace
}  // namespace tidewell
