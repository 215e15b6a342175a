#include "Holemask.hpp"

int main(int argc, char* argv[]) { return holemaskMain(argc, argv); }
