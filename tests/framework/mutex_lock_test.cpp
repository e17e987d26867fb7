// CMutex and CSingleLock: a scoped hold that another thread sees.
#include <gtest/gtest.h>

#include <thread>

#include "framework/sync.h"

namespace {

// The attempt runs on a fresh thread with a zero timeout, and that thread's lock releases on
// destruction. Joining before returning ensures taken is read only after the thread has written
// it.
bool OtherThreadCanTake(CMutex &mutex) {
  bool taken = false;
  std::thread([&] {
    CSingleLock lock(&mutex);
    taken = lock.Lock(0);
  }).join();
  return taken;
}

TEST(MutexLock, ASingleLockHoldsTheMutexForItsScopeOnly) {
  CMutex mutex;
  {
    // Passing TRUE takes the mutex at construction.
    CSingleLock lock(&mutex, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(OtherThreadCanTake(mutex));
    EXPECT_TRUE(lock.Lock());
    EXPECT_FALSE(OtherThreadCanTake(mutex));
  }
  // Leaving the scope released the mutex through CSingleLock's destructor.
  EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(MutexLock, AHeldMutexMakesATimedLockGiveUp) {
  CMutex mutex;
  CSingleLock holder(&mutex, TRUE);
  bool taken = true;
  std::thread([&] {
    CSingleLock lock(&mutex);
    taken = lock.Lock(50);
    EXPECT_FALSE(lock.IsLocked());
  }).join();
  EXPECT_FALSE(taken);
  // A lock with no mutex cannot be taken.
  CSingleLock none(nullptr);
  EXPECT_FALSE(none.Lock(0));
}

}  // namespace
