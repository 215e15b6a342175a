/*
 * Ignores the file-size signal first, so an oversized write ends as an ordinary error.
 */
#include "Classification.hpp"
#include "FileSizeSignal.hpp"

int main(int argc, char* argv[]) {
  console::ignoreFileSizeSignal();
  return classification::classificationMain(argc, argv);
}
