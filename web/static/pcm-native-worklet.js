// Turns the microphone's float samples into 200 ms blocks of signed 16-bit PCM and posts each block to the page.
class PcmNativeProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blockLength = Math.max(1, Math.round(sampleRate * 0.2));
    this.buffer = [];
  }

  process(inputs) {
    const channel = inputs[0] && inputs[0][0];
    if (!channel) return true;
    for (let index = 0; index < channel.length; index += 1) {
      const sample = Math.max(-1, Math.min(1, channel[index]));
      this.buffer.push(sample < 0 ? sample * 32768 : sample * 32767);
      if (this.buffer.length >= this.blockLength) this.flush();
    }
    return true;
  }

  flush() {
    const block = Int16Array.from(this.buffer, (value) => Math.trunc(value));
    this.buffer = [];
    this.port.postMessage(block.buffer, [block.buffer]);
  }
}

registerProcessor('pcm-native', PcmNativeProcessor);
