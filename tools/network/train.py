#!/usr/bin/python3
"""Trains Vossik's evaluation network on positions from vossik-datagen and exports it.

    /usr/bin/python3 tools/network/train.py OUTDIR DATA.bin [DATA.bin ...]
        [--epochs 10] [--batch 16384] [--lr 0.001] [--lambda 0.75] [--threads 6]
        [--max-positions N] [--init CHECKPOINT] [--reference-count 300]

Writes OUTDIR/epoch-N.pt after every epoch, OUTDIR/vossik.nnue (the quantized network the
engine loads, format in src/eval/network.h), OUTDIR/reference.txt (positions with the
float model's scores, for the engine's test) and OUTDIR/settings.txt (what was trained).
Needs Debian's python3-torch and numpy; the python3 of a virtual environment may lack them.
"""
import argparse
import os
import struct
import sys
import time

# Threads that spin while they wait make every small kernel ten times slower on a busy
# machine; set before torch starts its pool.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

import numpy as np  # noqa: E402
import torch  # noqa: E402

INPUTS, HIDDEN, QA, QB, OUTPUT_SCALE = 768, 256, 255, 64, 400
PAD = INPUTS  # an absent piece: the embedding's padding row
WEIGHT_LIMIT = 127 / 64  # keeps every accumulator and product inside int16
RECORD = np.dtype([("occupied", "<u8"), ("pieces", "u1", 16), ("score", "<i2"),
                   ("result", "i1"), ("stm", "u1"), ("ply", "<u2"), ("unused", "<u2")])
assert RECORD.itemsize == 32


def decode(records):
    """Feature indices [N, 32] from the side to move's and the other side's view."""
    n = len(records)
    bits = np.unpackbits(np.ascontiguousarray(records["occupied"]).view(np.uint8).reshape(n, 8), axis=1,
                         bitorder="little").astype(bool)
    rows, squares = np.nonzero(bits)  # rising square order within each row
    counts = bits.sum(axis=1)
    starts = np.repeat(np.cumsum(counts) - counts, counts)
    k = np.arange(len(rows)) - starts
    pieces = np.ascontiguousarray(records["pieces"])
    nibbles = np.empty((n, 32), dtype=np.uint8)
    nibbles[:, 0::2] = pieces & 15
    nibbles[:, 1::2] = pieces >> 4
    code = nibbles[rows, k].astype(np.int64)
    colour = np.where(code < 6, 1, 0)  # 1 White
    ptype = code % 6
    white_view = ((colour == 1) * 0 + (colour == 0) * 6 + ptype) * 64 + squares
    black_view = ((colour == 0) * 0 + (colour == 1) * 6 + ptype) * 64 + (squares ^ 56)
    w = np.full((n, 32), PAD, dtype=np.int16)
    b = np.full((n, 32), PAD, dtype=np.int16)
    w[rows, k] = white_view
    b[rows, k] = black_view
    stm = records["stm"].astype(bool)[:, None]
    return np.where(stm, w, b), np.where(stm, b, w)


def load(paths, limit, rng):
    parts = [np.fromfile(p, dtype=RECORD) for p in paths]
    records = np.concatenate(parts)
    if limit and len(records) > limit:
        records = records[rng.choice(len(records), limit, replace=False)]
    us, them = [], []
    for i in range(0, len(records), 1 << 20):
        a, b = decode(records[i:i + (1 << 20)])
        us.append(a)
        them.append(b)
    result = records["result"].astype(np.float32)
    result = np.where(records["stm"] == 1, result, -result)
    return (np.concatenate(us), np.concatenate(them), records["score"].astype(np.float32),
            (result + 1) / 2, records)


class SumRows(torch.autograd.Function):
    """Both views' first-layer sums; the weights' gradient as one sparse product, which
    this torch build runs several times faster than the embedding's own backward."""

    @staticmethod
    def forward(ctx, weight, us, them):
        ctx.save_for_backward(us, them)
        ctx.rows = weight.shape[0]
        bag = torch.nn.functional.embedding_bag
        return (bag(us, weight, mode="sum", padding_idx=PAD),
                bag(them, weight, mode="sum", padding_idx=PAD))

    @staticmethod
    def backward(ctx, grad_us, grad_them):
        us, them = ctx.saved_tensors
        rows = torch.cat([us, them]).flatten()
        cols = torch.arange(2 * len(us)).repeat_interleave(us.shape[1])
        s = torch.sparse_coo_tensor(torch.stack([rows, cols]), torch.ones(len(rows)),
                                    (ctx.rows, 2 * len(us)))
        grad = torch.sparse.mm(s, torch.cat([grad_us, grad_them]))
        grad[PAD].zero_()
        return grad, None, None


class Network(torch.nn.Module):
    def __init__(self):
        super().__init__()
        self.feature = torch.nn.EmbeddingBag(INPUTS + 1, HIDDEN, mode="sum", padding_idx=PAD)
        self.bias = torch.nn.Parameter(torch.zeros(HIDDEN))
        self.output = torch.nn.Parameter(torch.randn(2, HIDDEN) * 0.05)  # [us, them]
        self.output_bias = torch.nn.Parameter(torch.zeros(()))
        with torch.no_grad():
            self.feature.weight.normal_(0, 0.05)
            self.feature.weight[PAD].zero_()
            self.bias.fill_(0.1)

    def forward(self, us, them):
        sum_us, sum_them = SumRows.apply(self.feature.weight, us, them)
        a = torch.clamp(sum_us + self.bias, 0, 1)
        b = torch.clamp(sum_them + self.bias, 0, 1)
        # centipawns / OUTPUT_SCALE; two products rather than one over a concatenation,
        # which costs more here than the rest of the layer
        return a @ self.output[0] + b @ self.output[1] + self.output_bias

    def clip(self):
        with torch.no_grad():
            self.feature.weight.clamp_(-WEIGHT_LIMIT, WEIGHT_LIMIT)
            self.bias.clamp_(-WEIGHT_LIMIT, WEIGHT_LIMIT)
            self.output.clamp_(-WEIGHT_LIMIT, WEIGHT_LIMIT)


def export(model, path):
    f = model.feature.weight.detach()[:INPUTS].numpy()
    q = lambda x, s: np.clip(np.round(x * s), -32767, 32767).astype("<i2")
    with open(path, "wb") as out:
        out.write(b"VOSSNET1" + struct.pack("<6I", INPUTS, HIDDEN, QA, QB, OUTPUT_SCALE, 0))
        out.write(q(f, QA).tobytes())
        out.write(q(model.bias.detach().numpy(), QA).tobytes())
        out.write(q(model.output.detach().numpy().reshape(2 * HIDDEN), QB).tobytes())
        out.write(struct.pack("<i", int(round(float(model.output_bias) * QA * QB))))


def integer_scores(path, us, them):
    """The engine's integer arithmetic on the exported file, for the reference scores."""
    raw = np.fromfile(path, dtype=np.uint8)[32:]
    f = raw[: 2 * INPUTS * HIDDEN].view("<i2").reshape(INPUTS, HIDDEN).astype(np.int64)
    rest = raw[2 * INPUTS * HIDDEN:]
    bias = rest[: 2 * HIDDEN].view("<i2").astype(np.int64)
    ow = rest[2 * HIDDEN: 6 * HIDDEN].view("<i2").astype(np.int64).reshape(2, HIDDEN)
    ob = int(rest[6 * HIDDEN:].view("<i4")[0])
    f = np.vstack([f, np.zeros((1, HIDDEN), dtype=np.int64)])  # the padding row
    a = np.clip(bias + f[us].sum(axis=1), 0, QA)
    b = np.clip(bias + f[them].sum(axis=1), 0, QA)
    total = (a * ow[0]).sum(axis=1) + (b * ow[1]).sum(axis=1) + ob
    num = total * OUTPUT_SCALE
    return np.sign(num) * (np.abs(num) // (QA * QB))  # C's division: toward zero


def fen(record):
    board = [""] * 64
    occ = int(record["occupied"])
    n = 0
    for sq in range(64):
        if occ >> sq & 1:
            nib = int(record["pieces"][n // 2]) >> (4 * (n & 1)) & 15
            board[sq] = "PNBRQKpnbrqk"[nib]
            n += 1
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for line in range(8):
            p = board[rank * 8 + line]
            if p:
                row += (str(empty) if empty else "") + p
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + (" w" if record["stm"] else " b") + " - - 0 1"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("data", nargs="+")
    ap.add_argument("--epochs", type=int, default=10)
    ap.add_argument("--batch", type=int, default=16384)
    ap.add_argument("--lr", type=float, default=0.001)
    ap.add_argument("--lambda", dest="lam", type=float, default=0.75,
                    help="weight of the search score against the game result")
    ap.add_argument("--scale", type=float, default=400, help="centipawns of the score sigmoid")
    ap.add_argument("--threads", type=int, default=6)
    ap.add_argument("--max-positions", type=int, default=0)
    ap.add_argument("--max-steps", type=int, default=0, help="stop after this many batches")
    ap.add_argument("--init", help="checkpoint to start from")
    ap.add_argument("--export-only", action="store_true", help="export --init, no training")
    ap.add_argument("--reference-count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    os.makedirs(args.outdir, exist_ok=True)

    started = time.time()
    us, them, score, wdl, records = load(args.data, args.max_positions, rng)
    n = len(score)
    target = args.lam / (1 + np.exp(-score / args.scale)) + (1 - args.lam) * wdl
    order = rng.permutation(n)
    held = order[: max(1, min(n // 50, 100000))]  # validation positions, never trained on
    train = order[len(held):]
    # int16 indices, widened a batch at a time: tens of millions of positions fit in memory
    us_t, them_t = torch.from_numpy(us), torch.from_numpy(them)
    target_t = torch.from_numpy(target.astype(np.float32))
    print(f"{n} positions ({len(train)} train, {len(held)} validation), "
          f"loaded in {time.time() - started:.0f} s", flush=True)

    model = Network()
    if args.init:
        model.load_state_dict(torch.load(args.init))
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    sched = torch.optim.lr_scheduler.CosineAnnealingLR(opt, T_max=max(1, args.epochs))
    held_t = torch.from_numpy(held)

    def validate():
        with torch.no_grad():
            pred = model(us_t[held_t].long(), them_t[held_t].long())
            pred = torch.sigmoid(pred * OUTPUT_SCALE / args.scale)
            return float(torch.mean((pred - target_t[held_t]) ** 2))

    steps, log = 0, []
    for epoch in range(1, 0 if args.export_only else args.epochs + 1):
        perm = torch.from_numpy(rng.permutation(train))
        total, batches = 0.0, 0
        for i in range(0, len(perm), args.batch):
            idx = perm[i:i + args.batch]
            pred = model(us_t[idx].long(), them_t[idx].long())
            pred = torch.sigmoid(pred * OUTPUT_SCALE / args.scale)
            loss = torch.mean((pred - target_t[idx]) ** 2)
            opt.zero_grad()
            loss.backward()
            opt.step()
            model.clip()
            total += float(loss)
            batches += 1
            steps += 1
            if args.max_steps and steps >= args.max_steps:
                break
        sched.step()
        line = (f"epoch {epoch} train loss {total / max(1, batches):.6f} validation loss "
                f"{validate():.6f} lr {opt.param_groups[0]['lr']:.6f} "
                f"({time.time() - started:.0f} s)")
        print(line, flush=True)
        log.append(line)
        torch.save(model.state_dict(), os.path.join(args.outdir, f"epoch-{epoch}.pt"))
        if args.max_steps and steps >= args.max_steps:
            break

    network = os.path.join(args.outdir, "vossik.nnue")
    export(model, network)
    ref = held[: args.reference_count]
    with torch.no_grad():
        r = torch.from_numpy(ref)
        cp = model(us_t[r].long(), them_t[r].long()) * OUTPUT_SCALE
    exact = integer_scores(network, us[ref].astype(np.int64), them[ref].astype(np.int64))
    with open(os.path.join(args.outdir, "reference.txt"), "w") as out:
        out.write("# FEN; the float model's score for the side to move; the integer network's\n")
        for r, v, e in zip(records[ref], cp.tolist(), exact.tolist()):
            out.write(f"{fen(r)}; {v:.2f}; {e}\n")
    with open(os.path.join(args.outdir, "settings.txt"), "w") as out:
        out.write(f"data: {n} positions from {len(args.data)} files: "
                  f"{' '.join(os.path.basename(p) for p in args.data)}\n")
        out.write(f"epochs {args.epochs} batch {args.batch} lr {args.lr} (cosine) "
                  f"lambda {args.lam} scale {args.scale} seed {args.seed} "
                  f"init {args.init or '-'} steps {steps}\n")
        out.write("\n".join(log) + "\n")
    print(f"exported {os.path.join(args.outdir, 'vossik.nnue')}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
