/*
 * Starts the application and returns its result as exit status.
 */
#include "OrvaneMacApp.h"

int main(int argc, char** argv) { return orvane::OrvaneMacApp::main(argc, argv); }
