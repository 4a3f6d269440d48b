/*
 * Hands the arguments to the application and returns its exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return vespolin::app::run(argc, argv); }
