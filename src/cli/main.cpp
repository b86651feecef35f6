// Placeholder until the first command lands.
int main() { return 0; }
