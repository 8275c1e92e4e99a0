// The page's sound: an AudioWorklet that plays the frames' samples from a
// ring buffer. The page posts each frame's samples (Float32Array, 44100 Hz
// mono) as the machine makes them; this processor plays them in order. It
// starts playing once a little more than three frames wait, so that the
// jitter of the page's frame clock never empties the ring; when it does run
// dry (an underrun: the page's main thread was busy longer than that) it
// counts one, plays silence, and waits for more before playing again, a
// frame's worth more each time up to about 140 ms, so that a busy machine
// stops starving it. Should the ring grow beyond what the latency allows
// (the page's clock a little faster than the sound card's), the oldest
// samples go.
const ring_size = 16384;
const first_fill = 2048; // about 46 ms: three frames and a little more
const most_fill = 6144; // about 140 ms
const fill_step = 640; // a frame and a little more
const slack = 6144; // beyond start_fill + this, the oldest samples go

class zyntar_sound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new Float32Array(ring_size);
    this.read = 0;
    this.count = 0;
    this.playing = false;
    this.underruns = 0;
    this.start_fill = first_fill;
    this.received = 0; // samples posted to the processor
    this.sum = 0; // of the samples received, as 16-bit values, modulo 2^32
    this.dropped = 0;
    this.played = 0;
    this.port.onmessage = (e) => this.take(e.data);
  }

  take(msg) {
    if (msg === 'flush') {
      this.count = 0;
      this.playing = false;
      return;
    }
    if (msg === 'report') {
      this.port.postMessage({
        underruns: this.underruns, received: this.received, sum: this.sum >>> 0,
        dropped: this.dropped, played: this.played, fill: this.count, start_fill: this.start_fill,
      });
      return;
    }
    const s = msg;
    for (let i = 0; i < s.length; i++) {
      this.sum = (this.sum + Math.round(s[i] * 32768)) | 0;
      if (this.count === ring_size) {
        this.read = (this.read + 1) % ring_size;
        this.count--;
        this.dropped++;
      }
      this.ring[(this.read + this.count) % ring_size] = s[i];
      this.count++;
    }
    this.received += s.length;
    if (this.count > this.start_fill + slack) {
      const extra = this.count - this.start_fill;
      this.read = (this.read + extra) % ring_size;
      this.count -= extra;
      this.dropped += extra;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    if (!this.playing && this.count >= this.start_fill) this.playing = true;
    if (this.playing) {
      const take = Math.min(n, this.count);
      const first = Math.min(take, ring_size - this.read);
      out[0].set(this.ring.subarray(this.read, this.read + first));
      if (take > first) out[0].set(this.ring.subarray(0, take - first), first);
      for (let c = 1; c < out.length; c++) out[c].set(out[0]);
      this.read = (this.read + take) % ring_size;
      this.count -= take;
      this.played += take;
      if (take < n) {
        this.underruns++;
        this.playing = false;
        this.start_fill = Math.min(most_fill, this.start_fill + fill_step);
      }
    }
    return true;
  }
}

registerProcessor('zyntar-sound', zyntar_sound);
