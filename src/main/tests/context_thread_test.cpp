#include "main/context_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace corvane::main {
namespace {

TEST(ContextThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  pthread_t main_thread = pthread_self();
  bool other_thread = false;
  auto context = build_context_on_thread([&] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    other_thread = !pthread_equal(main_thread, pthread_self());
    return create_app_context(Settings{});
  });
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ(context->product_name, "Corvane Desktop");
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(ContextThread, FailureIsReported) {
  auto context = build_context_on_thread([]() -> AppContext { throw std::runtime_error("no icon"); });
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error(), "the application context failed during creation: no icon");
}

TEST(ContextThread, FailureIsReportedOnOneLine) {
  auto context = build_context_on_thread([]() -> AppContext { throw std::runtime_error("icon\nmissing\r\n"); });
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error().find_first_of("\r\n"), std::string::npos) << context.error();
  EXPECT_EQ(context.error().rfind("the application context failed during creation: icon missing", 0), 0u);
}

TEST(ContextThread, ThreadThatCannotStartIsReported) {
  // No system gives a thread a stack larger than the address space.
  auto context = build_context_on_thread([] { return create_app_context(Settings{}); }, SIZE_MAX / 2);
  ASSERT_FALSE(context.ok());
  EXPECT_EQ(context.error(), "unable to create thread with 8MiB stack");
}

TEST(ContextThreadDeathTest, FailureEndsTheProcessWithCode101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(build_context_or_exit([]() -> AppContext { throw std::runtime_error("broken"); }),
              ::testing::ExitedWithCode(101), "application context failed during creation");
}

}  // namespace
}  // namespace corvane::main
