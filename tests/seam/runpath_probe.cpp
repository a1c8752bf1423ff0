// A program that does nothing: built with the library search path a test gives it, for the
// check of search paths to read.
int main() { return 0; }
