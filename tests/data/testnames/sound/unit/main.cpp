// A test program's own main: no tests, no _test suffix.
int main() {}
