# Run with cmake -P by release_settings_test.cmake: what a release configure
# does with the VD_RELEASE_* values given on the command line.
include(${MODULE})
vd_require_release_settings(VD_RELEASE)
