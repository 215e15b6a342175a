#include "Holemask.hpp"

int main(int argc, char* argv[]) { return holemask::holemaskMain(argc, argv); }
