#include <cstdio>

int main() {
  std::puts("Corvane Desktop: the window is not built yet; this build carries the core libraries and the console tools.");
  return 0;
}
