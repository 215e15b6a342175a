#include "Classification.hpp"

int main(int argc, char* argv[]) { return classification::classificationMain(argc, argv); }
