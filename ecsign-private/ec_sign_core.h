/* ECDSA on P-256 with SHA-1 beneath the engine's signing module: key generation, signing,
 * verification and key conversion on OpenSSL 3. Keys travel as DER (OpenSSL's "DER" encoder with
 * the key-pair selection for private keys, the public-key selection for public keys); signatures
 * as 64 raw bytes, r then s, each 32 bytes big-endian. Only P-256 keys decode.
 *
 * Every signing module carries its own copy with internal linkage: it includes ec_sign_core.c
 * into its one translation unit, so no name of the unit leaves the library. Functions keep no
 * state and may run on any thread at once. Returned buffers come from malloc and belong to the
 * caller; private key buffers should be wiped before they are freed. */
#ifndef EC_SIGN_CORE_H
#define EC_SIGN_CORE_H

#include <stddef.h>

#include <openssl/evp.h>

#define EC_SIGN_CORE_FUNCTION static __attribute__((unused))

#define EC_SIGN_RAW_SIGNATURE_SIZE 64

/* 1 with the signature in out (out_len must be 64); 0 leaves out untouched. data may be null
 * only with data_len 0. */
EC_SIGN_CORE_FUNCTION int ec_sign_sign(const unsigned char *private_der, size_t private_len, const unsigned char *data,
                                       size_t data_len, unsigned char *out, size_t out_len);
/* 1 when signature (64 bytes) is valid for data under the public key. */
EC_SIGN_CORE_FUNCTION int ec_sign_verify(const unsigned char *public_der, size_t public_len, const unsigned char *data,
                                         size_t data_len, const unsigned char *signature, size_t signature_len);
/* 1 when the DER ECDSA-Sig-Value verifies for data under key. */
EC_SIGN_CORE_FUNCTION int ec_sign_verify_der(EVP_PKEY *key, const unsigned char *data, size_t data_len,
                                             const unsigned char *der_signature, size_t der_len);
/* A new private key in *out (*out_len bytes), or null and 0. */
EC_SIGN_CORE_FUNCTION void ec_sign_generate_private_key(unsigned char **out, size_t *out_len);
/* The public key of a private key in *out, or null and 0. */
EC_SIGN_CORE_FUNCTION void ec_sign_public_from_private(const unsigned char *private_der, size_t private_len,
                                                       unsigned char **out, size_t *out_len);
/* 1 when der decodes as a whole P-256 key: private for is_public 0, public otherwise. */
EC_SIGN_CORE_FUNCTION int ec_sign_validate_key(int is_public, const unsigned char *der, size_t der_len);
/* The decoded key, owned by the caller (EVP_PKEY_free), or null. Trailing bytes refuse the key. */
EC_SIGN_CORE_FUNCTION EVP_PKEY *ec_sign_decode_key(int is_public, const unsigned char *der, size_t der_len);
/* key's DER for the selection in *out, or null and 0; a null key leaves the outputs alone. */
EC_SIGN_CORE_FUNCTION void ec_sign_export_der(EVP_PKEY *key, int selection, unsigned char **out, size_t *out_len);

#endif
