/**
 * Numbers the overlapping requests of one view: a reply is applied only while no newer
 * request has started since its own, so the latest request always wins.
 */
export class RequestSequence {
  private latest = 0;

  /** Starts a request; keep the number to ask `isLatest` when its reply arrives. */
  next(): number {
    this.latest += 1;
    return this.latest;
  }

  isLatest(request: number): boolean {
    return request === this.latest;
  }
}
