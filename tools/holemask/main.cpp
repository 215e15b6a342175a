/*
 * Silences the file-size signal before holemaskMain runs, then returns its exit code.
 */
#include "Holemask.hpp"
#include "FileSizeSignal.hpp"

int main(int argc, char* argv[]) {
  console::ignoreFileSizeSignal();
  return holemask::holemaskMain(argc, argv);
}
