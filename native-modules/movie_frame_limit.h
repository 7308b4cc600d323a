/* The movie decoder's only way to take a decoded frame: avcodec_receive_frame, then, when
 * ORVALE_RENPY_MOVIE_FRAME_LIMIT names a box ("<long>x<short>", either order, 16 to 16384 each),
 * a planar 8-bit 4:2:0 video frame larger than the box is scaled down into it. The frame's planes
 * then point into a buffer of the calling thread's own, valid until that thread limits its next
 * frame or ends; the frame's buffer references stay the decoder's. */
#ifndef OV_MOVIE_FRAME_LIMIT_H
#define OV_MOVIE_FRAME_LIMIT_H

#ifdef __cplusplus
extern "C" {
#endif

struct AVCodecContext;
struct AVFrame;

/* Same arguments and result as avcodec_receive_frame, whatever the limit does. */
int receive_frame_limited(struct AVCodecContext *context, struct AVFrame *frame);
/* The one configuration read of the process; receive_frame_limited runs it on the first video
 * frame. */
void movie_frame_limit_init(void);

#ifdef __cplusplus
}
#endif

#endif
