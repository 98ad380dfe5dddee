// The files a signal must find are registered before they exist, in a
// registry of fixed size: once it is full, nothing more is begun that a
// signal could not find, the run's lock included.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/placed_file.h"
#include "core/temporaries.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace placed_file_test {

TEST(PlacedFiles, AFullRegistryRefusesTheNextFileAndTheLock) {
  temp_dir dir;
  std::vector<std::unique_ptr<placed_file>> begun;
  for (int k = 0;; ++k) {
    ASSERT_LT(k, 100000) << "the registry never filled";
    out_file f;
    auto file = std::make_unique<placed_file>();
    if (!file->create(f, dir.file("f" + std::to_string(k)))) {
      EXPECT_EQ(errno, EMFILE);
      break;
    }
    io_close(&f);
    begun.push_back(std::move(file));
  }
  // Room for a bank, its log, its lock and a script for each of 1,024 waves.
  EXPECT_GE(begun.size(), 1027u);
  temporaries_start();
  EXPECT_FALSE(take_lock(dir.file("bank.s1m").c_str()));
  EXPECT_FALSE(dir.exists("bank.s1m.lock"));

  begun.pop_back();
  EXPECT_TRUE(take_lock(dir.file("bank.s1m").c_str()));
  remove_temporaries();
  begun.clear();
  // Each temporary went with its file, and the lock's file with the lock.
  EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

}  // namespace placed_file_test
