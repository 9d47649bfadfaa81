/* A loaded module with thread-local storage of its own: the first use on a thread gives it a block from the C
   runtime's heap. */
__thread int tls_module_value;

int* tls_module_address(void) {
    return &tls_module_value;
}
