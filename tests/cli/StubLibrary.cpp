// Stands in for zlib, libbz2 and libmaxminddb under their sonames but holds none of their functions:
// ornavo-cli must refuse each with the loader's reason when a run needs it, and never load it otherwise.
extern "C" {
int ornavo_stub_library_marker = 0;
}
