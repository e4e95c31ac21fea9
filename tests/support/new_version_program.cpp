// Stands in for a newly published version in the update tests: a real
// program of this system that, when started, writes the path it was started
// as into the file named by TIDEWELL_TEST_MARKER.
#include <cstdlib>
#include <fstream>

int main(int, char** argv) {
  const char* marker = std::getenv("TIDEWELL_TEST_MARKER");
  if (marker == nullptr) return 1;
  std::ofstream(marker) << argv[0] << "\n";
  return 0;
}
