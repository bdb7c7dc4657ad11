// The run lock: one holder at a time, the refusal names the holder's pid, and the lock goes
// with its holder.
#include "app/run_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "support/subprocess.h"

namespace seatrelay::app {
namespace {

TEST(RunLock, OneHolderAtATimeAndTheRefusalNamesIt) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/seatrelay.lock";
  std::optional<platform::Expected<RunLock>> first = RunLock::acquire(path);
  ASSERT_TRUE(first->ok()) << first->error();

  // flock locks belong to the open file, so a second open in this process is refused as
  // another process would be.
  LockFailure failure = LockFailure::Unusable;
  const platform::Expected<RunLock> second = RunLock::acquire(path, &failure);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(failure, LockFailure::Held);
  EXPECT_EQ(second.error(), "Another run holds the lock file '" + path + "' (pid " +
                                std::to_string(getpid()) +
                                "): this run stops without doing anything");

  first.reset();
  EXPECT_TRUE(RunLock::acquire(path).ok()) << "released with its holder";
}

TEST(RunLock, AFileThatCannotBeOpenedIsAnError) {
  testing::TempDir dir;
  LockFailure failure = LockFailure::Held;
  const platform::Expected<RunLock> lock =
      RunLock::acquire(dir.path() + "/missing/dir/x.lock", &failure);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(failure, LockFailure::Unusable) << "a failure, not a skipped run";
  EXPECT_EQ(lock.error(), "Cannot open the lock file '" + dir.path() +
                              "/missing/dir/x.lock': No such file or directory");
}

}  // namespace
}  // namespace seatrelay::app
