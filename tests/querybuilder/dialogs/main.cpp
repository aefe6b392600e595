/*
 * Hands the command line to the UI test runner and returns its result.
 */
#include "tests/support/ui/UiTestSupport.h"

int main(int argc, char **argv) { return testsupport::RunUiTests(argc, argv); }
