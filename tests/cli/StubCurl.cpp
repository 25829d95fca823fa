// Stands in for libcurl under its soname but holds none of its functions: ornavo-cli must refuse it with
// the loader's reason when update needs it, and never load it for anything else.
extern "C" {
int ornavo_stub_curl_marker = 0;
}
