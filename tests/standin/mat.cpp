/*
 * libmat of the stand-in host. The modules list libmat among their needed
 * libraries but call none of its functions; this library exists so that
 * they load.
 */
extern "C" int standin_libmat_present(void) { return 1; }
